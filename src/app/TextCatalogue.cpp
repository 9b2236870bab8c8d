// SPDX-License-Identifier: MIT
#include "app/TextCatalogue.h"

#include <QtGlobal>

// The texts are listed here, not marked where they are written: the core and the command line's
// parser stay free of Qt. A text added there is added here too, then
// scripts/update-translations.sh brings it into every translations/*.ts file.

namespace wakecup::linux_backend {

// Long texts are split over adjacent literals on purpose.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
const std::vector<const char*>& cataloguedTexts() {
    // Built on the first call and kept until the program ends. QT_TRANSLATE_NOOP only marks a
    // literal for lupdate under the context "wakecup" and leaves the literal itself, so the
    // pointers refer to static storage and nothing is translated here. Adjacent literals join into
    // one text, so a line may break elsewhere than in LinuxWording.cpp, but the joined text has to
    // agree in every character, spaces and \n included. The long usage text, for example, pairs
    // with usageText() in CommandLine.cpp. A text with a part that varies belongs in
    // composedTexts() instead.
    static const std::vector<const char*> texts = {
        // The menu.
        QT_TRANSLATE_NOOP("wakecup", "Sleeping normally"),
        QT_TRANSLATE_NOOP("wakecup", "Keep Awake"),
        QT_TRANSLATE_NOOP("wakecup", "Keep Awake (closed lid)"),
        QT_TRANSLATE_NOOP("wakecup", "Timer"),
        QT_TRANSLATE_NOOP("wakecup", "Cycle through"),
        QT_TRANSLATE_NOOP("wakecup", "Indefinitely"),
        QT_TRANSLATE_NOOP("wakecup", "5 min"),
        QT_TRANSLATE_NOOP("wakecup", "15 min"),
        QT_TRANSLATE_NOOP("wakecup", "30 min"),
        QT_TRANSLATE_NOOP("wakecup", "1 hour"),
        QT_TRANSLATE_NOOP("wakecup", "2 hours"),
        QT_TRANSLATE_NOOP("wakecup", "6 hours"),
        QT_TRANSLATE_NOOP("wakecup", "12 hours"),
        QT_TRANSLATE_NOOP("wakecup", "24 hours"),
        QT_TRANSLATE_NOOP("wakecup", "Check for Updates..."),
        QT_TRANSLATE_NOOP("wakecup", "Quit wakecup"),
        // The first menu item when a click on the icon only opens the menu.
        QT_TRANSLATE_NOOP("wakecup", "Turn On Keep Awake"),
        QT_TRANSLATE_NOOP("wakecup", "Keep Awake with the Lid Closed"),
        QT_TRANSLATE_NOOP("wakecup", "Turn Off"),
        // The tooltip.
        QT_TRANSLATE_NOOP("wakecup", "Sleep allowed"),
        QT_TRANSLATE_NOOP("wakecup", "Enabling lid-close sleep prevention"),
        QT_TRANSLATE_NOOP("wakecup", "Keeping the computer awake"),
        QT_TRANSLATE_NOOP("wakecup", "Keeping the computer awake (lid-close sleep prevented)"),
        QT_TRANSLATE_NOOP("wakecup", "Keeping the computer awake while a command runs"),
        QT_TRANSLATE_NOOP("wakecup", "Keeping the computer awake; the time is up"),
        // Alerts and the notification.
        QT_TRANSLATE_NOOP("wakecup", "OK"),
        QT_TRANSLATE_NOOP("wakecup", "Enable"),
        QT_TRANSLATE_NOOP("wakecup", "Cancel"),
        QT_TRANSLATE_NOOP("wakecup", "Could not keep this computer awake"),
        QT_TRANSLATE_NOOP("wakecup",
                          "wakecup could not block idle sleep: neither the desktop's power "
                          "manager nor systemd-logind accepted the request."),
        QT_TRANSLATE_NOOP("wakecup", "Computer is too hot for closed-lid Keep Awake"),
        QT_TRANSLATE_NOOP("wakecup",
                          "wakecup did not enable lid-close prevention because the system reports "
                          "a serious thermal state. Try again after the computer cools down."),
        QT_TRANSLATE_NOOP("wakecup", "Keep Awake with the lid closed?"),
        QT_TRANSLATE_NOOP("wakecup",
                          "Running your computer with the lid closed can cause it to overheat, "
                          "especially under heavy load.\n\nwakecup will monitor your computer's "
                          "temperature and automatically turn off Keep Awake if it gets too hot."),
        QT_TRANSLATE_NOOP("wakecup", "Could not set up lid-close prevention"),
        QT_TRANSLATE_NOOP("wakecup",
                          "wakecup needs administrator access to prevent sleep when the lid is "
                          "closed. Please try again and enter your password when prompted."),
        QT_TRANSLATE_NOOP("wakecup", "Could not prevent lid-close sleep"),
        QT_TRANSLATE_NOOP("wakecup",
                          "wakecup could not run its lid helper successfully. Keep Awake is still "
                          "on, but closing the lid may put this computer to sleep."),
        QT_TRANSLATE_NOOP("wakecup", "Could not restore lid-close sleep"),
        // Told when the closed-lid mode ends because closing the lid may suspend again.
        QT_TRANSLATE_NOOP("wakecup", "Closed-lid Keep Awake ended"),
        QT_TRANSLATE_NOOP("wakecup",
                          "The system's lid settings changed, so closing the lid may put this "
                          "computer to sleep. Keep Awake is still on."),
        // The desktop that handles the lid, as the lid alert names it.
        QT_TRANSLATE_NOOP("wakecup", "the desktop's power manager"),
        QT_TRANSLATE_NOOP("wakecup", "GNOME's power settings"),
        QT_TRANSLATE_NOOP("wakecup", "KDE's power management"),
        QT_TRANSLATE_NOOP("wakecup", "Xfce's power manager"),
        QT_TRANSLATE_NOOP("wakecup", "MATE's power manager"),
        QT_TRANSLATE_NOOP("wakecup", "Cinnamon's power settings"),
        QT_TRANSLATE_NOOP("wakecup", "wakecup turned off"),
        QT_TRANSLATE_NOOP("wakecup",
                          "Your computer was getting hot. Keep Awake was disabled for safety. You "
                          "can re-enable it when ready."),
        // The name the desktop's power manager lists the lock under.
        QT_TRANSLATE_NOOP("wakecup", "wakecup is keeping this computer awake"),
        // The settings panel.
        QT_TRANSLATE_NOOP("wakecup", "wakecup"),
        QT_TRANSLATE_NOOP("wakecup",
                          "Click the tray icon to keep this computer awake. Press and hold, or "
                          "right-click, for timer presets."),
        QT_TRANSLATE_NOOP("wakecup",
                          "Double-click the tray icon to keep this computer awake, or click it "
                          "and choose the menu's first item; the same menu has the timer presets."),
        QT_TRANSLATE_NOOP("wakecup",
                          "Click the tray icon to keep this computer awake. Right-click it for "
                          "timer presets."),
        QT_TRANSLATE_NOOP("wakecup",
                          "No tray shows the wakecup cup on this desktop yet. On GNOME, install "
                          "gnome-shell-extension-appindicator and turn it on in Extensions; "
                          "elsewhere, add a system tray to the panel."),
        // The no-tray notice.
        QT_TRANSLATE_NOOP("wakecup", "No system tray found"),
        QT_TRANSLATE_NOOP(
            "wakecup",
            "wakecup keeps running and its cup appears as soon as the desktop shows tray icons. On "
            "GNOME, install the package gnome-shell-extension-appindicator and turn its extension "
            "on in Extensions, then log out and back in; elsewhere, add a system tray or status "
            "notifier area to the panel."),
        // Start-up.
        QT_TRANSLATE_NOOP("wakecup",
                          "no graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set"),
        QT_TRANSLATE_NOOP("wakecup",
                          "this is a Wayland session, but Qt's Wayland support is not installed "
                          "(install the qt6-wayland package)"),
        QT_TRANSLATE_NOOP("wakecup", "another wakecup is running but does not answer"),
        // The command line.
        QT_TRANSLATE_NOOP(
            "wakecup",
            "Usage: wakecup [COMMAND]\n"
            "\n"
            "With no command, starts wakecup in the tray, or opens the settings panel of the one\n"
            "already running. A command controls the running wakecup:\n"
            "\n"
            "  on [DURATION]         keep the computer awake, for DURATION (90s, 15m, 2h, 1h30m)\n"
            "                        or with no deadline\n"
            "  on --closed-lid [DURATION]\n"
            "                        keep it awake with the lid closed too\n"
            "  off                   let the computer sleep normally\n"
            "  toggle                move to the next mode, as a click on the cup does\n"
            "  status [--json]       show the mode, the time left and the tooltip\n"
            "  while -- COMMAND...   keep the computer awake while COMMAND runs, whatever else\n"
            "                        is asked meanwhile; exits with COMMAND's status\n"
            "  icon-colour [automatic|light|dark]\n"
            "                        show or set the cup's colour: automatic follows the panel;\n"
            "                        light suits dark panels, dark suits light ones\n"
            "  autostart [on|off]    show or set whether wakecup starts at login\n"
            "  --version             print the version\n"
            "\n"
            "Exit status: 0 done; 1 refused or failed (the reason is printed); 2 bad arguments;\n"
            "3 no wakecup running. For while: COMMAND's status (128+N when killed by signal N),\n"
            "125 when wakecup could not keep the computer awake (COMMAND is then not run),\n"
            "126 when COMMAND cannot be run, 127 when it is not found.\n"),
        QT_TRANSLATE_NOOP("wakecup",
                          "while needs a command to run: wakecup while -- COMMAND [ARGUMENT...]"),
        QT_TRANSLATE_NOOP("wakecup", "no session bus, so no running wakecup can be reached"),
        QT_TRANSLATE_NOOP("wakecup", "wakecup is not running in this session"),
        QT_TRANSLATE_NOOP("wakecup",
                          "the running wakecup does not take commands (is it still starting, or "
                          "older?)"),
        QT_TRANSLATE_NOOP("wakecup",
                          "no answer from wakecup (an alert may be waiting on the screen)"),
        QT_TRANSLATE_NOOP("wakecup", "the running wakecup does not answer with its state"),
        QT_TRANSLATE_NOOP("wakecup", "waiting for the alert on screen…"),
        QT_TRANSLATE_NOOP("wakecup", "Off"),
        QT_TRANSLATE_NOOP("wakecup", "the command was not run"),
        // The control interface's refusals, as the command line prints them.
        QT_TRANSLATE_NOOP("wakecup", "lid-close sleep is not prevented"),
        QT_TRANSLATE_NOOP("wakecup", "refused: the computer is too hot for the closed-lid mode"),
        QT_TRANSLATE_NOOP("wakecup", "refused: the lid helper is not installed"),
        QT_TRANSLATE_NOOP("wakecup", "refused: the closed-lid warning was cancelled"),
        QT_TRANSLATE_NOOP("wakecup", "refused: lid-close prevention could not be set up"),
        QT_TRANSLATE_NOOP("wakecup", "refused: the system would not keep the computer awake"),
    };
    // Every call hands out the same vector by reference, so a caller may keep the reference or the
    // pointers in it without copying. These texts are matched whole, so one entry cannot take the
    // place of another and their order carries no meaning, unlike that of composedTexts().
    return texts;
}
// NOLINTEND(bugprone-suspicious-missing-comma)

const std::vector<ComposedText>& composedTexts() {
    // The letters in `parts` go by the number of the marker: the first is for %1, the second for
    // %2, so each string needs as many letters as its pattern has markers. Patterns nest through
    // 't': in "Keep Awake — 1h 30m left" the part is "1h 30m", a text in its own right, which "%1h
    // %2m" takes apart into the numbers 1 and 30. A path or a typed word is marked 'v', so that it
    // comes out unchanged even where it happens to equal a listed text.
    static const std::vector<ComposedText> texts = {
        // The time left in the menu and the tooltip: "1h 30m", "2h", "5m".
        {QT_TRANSLATE_NOOP("wakecup", "%1h %2m"), "nn"},
        {QT_TRANSLATE_NOOP("wakecup", "%1h"), "n"},
        {QT_TRANSLATE_NOOP("wakecup", "%1m"), "n"},
        {QT_TRANSLATE_NOOP("wakecup", "Keep Awake — %1 left"), "t"},
        {QT_TRANSLATE_NOOP("wakecup", "Keep Awake (closed lid) — %1 left"), "t"},
        {QT_TRANSLATE_NOOP("wakecup", "Timer — %1 left"), "t"},
        {QT_TRANSLATE_NOOP("wakecup", "Keeping the computer awake for %1"), "t"},
        // The lid helper is missing: the helper's path and where to get the package.
        {QT_TRANSLATE_NOOP("wakecup",
                           "wakecup's lid helper is not installed: %1 is missing or not owned by "
                           "root. To use Keep Awake with the lid closed, install the wakecup "
                           "package from %2."),
         "vv"},
        {QT_TRANSLATE_NOOP("wakecup",
                           "Closing the lid is handled by %1, and wakecup could not set it to do "
                           "nothing. Keep Awake is still on, but closing the lid may put this "
                           "computer to sleep. The lid action is in the desktop's power settings."),
         "t"},
        {QT_TRANSLATE_NOOP("wakecup",
                           "Closing the lid is now handled by %1, so it may put this computer to "
                           "sleep. Keep Awake is still on. The lid action is in the desktop's "
                           "power settings."),
         "t"},
        {QT_TRANSLATE_NOOP("wakecup", "%1 in another user's session"), "v"},
        {QT_TRANSLATE_NOOP("wakecup",
                           "wakecup could not run its lid helper successfully. To restore normal "
                           "lid behavior, run: sudo %1 restore"),
         "v"},
        {QT_TRANSLATE_NOOP("wakecup", "cannot connect to the Wayland compositor %1"), "v"},
        {QT_TRANSLATE_NOOP("wakecup",
                           "cannot connect to the graphical session (DISPLAY=%1, "
                           "WAYLAND_DISPLAY=%2)"),
         "vv"},
        // The command line: `wakecup status`, refusals and mistakes in the arguments.
        {QT_TRANSLATE_NOOP("wakecup", "%1; lid-close sleep prevented"), "t"},
        {QT_TRANSLATE_NOOP("wakecup", "%1; lid-close sleep not prevented yet"), "t"},
        {QT_TRANSLATE_NOOP("wakecup", "%1, no time limit"), "t"},
        {QT_TRANSLATE_NOOP("wakecup", "%1, the time is up"), "t"},
        {QT_TRANSLATE_NOOP("wakecup", "%1, while a command runs"), "t"},
        {QT_TRANSLATE_NOOP("wakecup", "%1, %2 left"), "tv"},
        {QT_TRANSLATE_NOOP("wakecup", "could not end the hold: %1"), "t"},
        {QT_TRANSLATE_NOOP("wakecup", "could not save the icon colour in %1"), "v"},
        {QT_TRANSLATE_NOOP("wakecup", "option \"%1\" needs a value"), "v"},
        {QT_TRANSLATE_NOOP("wakecup", "\"%1\" is not an icon colour (automatic, light or dark)"),
         "v"},
        {QT_TRANSLATE_NOOP("wakecup", "\"%1\" is not on or off"), "v"},
        // The autostart entry; with the system's reason before the plain form, which matches too.
        {QT_TRANSLATE_NOOP("wakecup", "could not write %1: %2"), "vv"},
        {QT_TRANSLATE_NOOP("wakecup", "could not write %1"), "v"},
        {QT_TRANSLATE_NOOP("wakecup", "could not remove %1: %2"), "vv"},
        {QT_TRANSLATE_NOOP("wakecup", "unexpected argument \"%1\" after %2"), "vv"},
        {QT_TRANSLATE_NOOP("wakecup", "unknown option \"%1\" for on"), "v"},
        {QT_TRANSLATE_NOOP("wakecup",
                           "unknown option \"%1\" for while (put -- before the command)"),
         "v"},
        // After the two above, which it would match too.
        {QT_TRANSLATE_NOOP("wakecup", "unknown option \"%1\""), "v"},
        {QT_TRANSLATE_NOOP("wakecup",
                           "\"%1\" is not a duration (like 90s, 15m, 2h or 1h30m, up to 366 "
                           "days)"),
         "v"},
        {QT_TRANSLATE_NOOP("wakecup", "unknown command \"%1\" (see wakecup --help)"), "v"},
        {QT_TRANSLATE_NOOP("wakecup", "unknown mode \"%1\" (off, keepAwake, keepAwakeClosedLid)"),
         "v"},
        {QT_TRANSLATE_NOOP("wakecup", "a duration from 1 second to 366 days, not %1"), "v"},
        {QT_TRANSLATE_NOOP("wakecup", "no hold %1 of this caller"), "v"},
        {QT_TRANSLATE_NOOP("wakecup", "the mode is %1, not %2"), "vv"},
        {QT_TRANSLATE_NOOP("wakecup", "lid-close sleep could not be prevented; the mode is %1"),
         "v"},
    };
    // The order of the entries is part of the result, because a text can fit more than one
    // pattern. "could not write /a: disk full" fits "could not write %1: %2" with the parts "/a"
    // and "disk full", but also "could not write %1" with the single part "/a: disk full", which
    // would leave the reason inside the path. A new pattern therefore goes before any wider one
    // that fits the same texts. As above, the vector and the literals it points to last as long as
    // the program.
    return texts;
}

}  // namespace wakecup::linux_backend
