// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QProcess>
#include <set>
#include <string>
#include <vector>

#include "app/LinuxWording.h"
#include "platform/ShellWord.h"
#include "wakecup/KeepAwakeAlerts.h"
#include "wakecup/Wording.h"

namespace wakecup::linux_backend {
namespace {

// Compares the texts shown to the user with literal strings, so a change of wording has to be made
// here as well. The tests build a fresh wording from a helper path and share no state. That path
// ends up inside the restore command, which one test cuts out again and hands to a real shell. For
// the tray help, a host and a click flag are first reduced to gestures by trayGestures, and
// helpLine turns these into the sentence that is searched for phrases.
TEST(WordingTest, EachPlatformNamesItsOwnMachine) {
    const auto macOS = Wording::macOS();
    const auto onLinux = linuxWording("/usr/libexec/wakecup/wakecup-lid");
    // The pointer to member lets one loop read the same field from both wordings. A field of
    // Wording that has no row is not compared by this test.
    struct Row {
        std::string Wording::* text;
        const char* macOS;
        const char* onLinux;
    };
    // The restore command in lidSleepDisableErrorText repeats the helper path passed to
    // linuxWording above, so the two must change together. In lidSleepDesktopErrorText the %1 is
    // compared as it stands: the wording still holds the placeholder at this point, and macOS has
    // no text for that case.
    const Row rows[] = {
        {&Wording::assertionReason, "wakecup is keeping this Mac awake",
         "wakecup is keeping this computer awake"},
        {&Wording::assertionErrorTitle, "Could not keep this Mac awake",
         "Could not keep this computer awake"},
        {&Wording::assertionErrorText, "wakecup could not create a macOS power assertion.",
         "wakecup could not block idle sleep: neither the desktop's power manager nor "
         "systemd-logind accepted the request."},
        {&Wording::keepingAwake, "Keeping Mac awake", "Keeping the computer awake"},
        {&Wording::keepingAwakeFor, "Keeping Mac awake for ", "Keeping the computer awake for "},
        {&Wording::keepingAwakeLidSleepPrevented, "Keeping Mac awake (lid-close sleep prevented)",
         "Keeping the computer awake (lid-close sleep prevented)"},
        {&Wording::thermalStateErrorTitle, "Mac is too hot for closed-lid Keep Awake",
         "Computer is too hot for closed-lid Keep Awake"},
        {&Wording::thermalStateErrorText,
         "wakecup did not enable lid-close prevention because macOS reports a serious thermal "
         "state. Try again after the Mac cools down.",
         "wakecup did not enable lid-close prevention because the system reports a serious "
         "thermal state. Try again after the computer cools down."},
        {&Wording::thermalWarningText,
         "Running your Mac with the lid closed can cause it to overheat, especially under heavy "
         "load.\n\nwakecup will monitor your Mac's temperature and automatically turn off Keep "
         "Awake if it gets too hot.",
         "Running your computer with the lid closed can cause it to overheat, especially under "
         "heavy load.\n\nwakecup will monitor your computer's temperature and automatically turn "
         "off Keep Awake if it gets too hot."},
        {&Wording::overheatNotificationBody,
         "Your Mac was getting hot. Keep Awake was disabled for safety. You can re-enable it when "
         "ready.",
         "Your computer was getting hot. Keep Awake was disabled for safety. You can re-enable it "
         "when ready."},
        {&Wording::lidSleepEnableErrorText,
         "wakecup could not run pmset successfully. Keep Awake is still on, but closing the lid "
         "may put this Mac to sleep.",
         "wakecup could not run its lid helper successfully. Keep Awake is still on, but closing "
         "the lid may put this computer to sleep."},
        {&Wording::lidSleepDesktopErrorText, "",
         "Closing the lid is handled by %1, and wakecup could not set it to do nothing. Keep "
         "Awake is still on, but closing the lid may put this computer to sleep. The lid action "
         "is in the desktop's power settings."},
        {&Wording::lidSleepDisableErrorText,
         "wakecup could not run pmset successfully. To restore normal lid behavior, run: sudo "
         "pmset -a disablesleep 0",
         "wakecup could not run its lid helper successfully. To restore normal lid behavior, run: "
         "sudo /usr/libexec/wakecup/wakecup-lid restore"},
        {&Wording::helpText,
         "Tap the menu-bar icon to keep this Mac awake. Press and hold for timer presets.",
         "Click the tray icon to keep this computer awake. Press and hold, or right-click, for "
         "timer presets."},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports the rows
    // that differ on either platform.
    for (const auto& row : rows) {
        EXPECT_EQ(macOS.*row.text, row.macOS);
        EXPECT_EQ(onLinux.*row.text, row.onLinux);
    }
}

// The restore command is meant to be pasted into a shell; whatever the install prefix, the
// shell must see the helper's path as one word.
TEST(WordingTest, TheRestoreCommandNamesTheInstalledHelperAsOneShellWord) {
    const std::string prefix = "To restore normal lid behavior, run: sudo ";
    // The second path would split at its space if left unquoted. In the third, the apostrophe
    // would open a quotation and $HOME would be expanded, so quoting has to cope with both at
    // once.
    for (const std::string path : {"/usr/local/libexec/wakecup/wakecup-lid",
                                   "/opt/wake cup/wakecup-lid", "/opt/it's $HOME/wakecup-lid"}) {
        const auto text = linuxWording(path).lidSleepDisableErrorText;
        const auto start = text.find(prefix);
        // The search runs from the end because " restore" also occurs in "To restore normal lid
        // behavior". A forward search would find that one, which lies before the end of the
        // prefix, and the length computed below would wrap around.
        const auto end = text.rfind(" restore");
        ASSERT_NE(start, std::string::npos) << text;
        ASSERT_NE(end, std::string::npos) << text;
        const auto word = text.substr(start + prefix.size(), end - start - prefix.size());

        QProcess shell;
        // A real shell judges the quoting, so another valid way to quote passes too. printf
        // repeats its format for each argument: a path split at the space would print
        // "/opt/wake|cup/wakecup-lid|", with two bars instead of one.
        shell.start("/bin/sh", {"-c", QString::fromStdString("printf '%s|' " + word)});
        // waitForFinished blocks without a running event loop. On failure the ASSERT leaves the
        // whole test, so the remaining paths are not tried.
        ASSERT_TRUE(shell.waitForFinished(10000));
        EXPECT_EQ(shell.readAllStandardOutput().toStdString(), path + "|") << word;
    }
    // A path without special characters comes back unquoted, which keeps the usual command easy to
    // read.
    EXPECT_EQ(platform::shellWord("/usr/libexec/wakecup/wakecup-lid"),
              "/usr/libexec/wakecup/wakecup-lid");
}

// Someone without the lid helper is told where the package is: the project's page (the AppStream
// homepage), also where the build subscribes to an APT repository.
TEST(WordingTest, TheMissingHelperTextsSayWhereToGetThePackage) {
    const std::string address = WAKECUP_PROJECT_URL_SETTING;
    // With an empty address both sides could agree on a text that ends in "from ." and names no
    // place at all, so the comparison below would prove nothing.
    ASSERT_FALSE(address.empty());

    EXPECT_EQ(alerts::helperMissingError("/usr/libexec/wakecup/wakecup-lid").informativeText,
              "wakecup's lid helper is not installed: /usr/libexec/wakecup/wakecup-lid is missing "
              "or not owned by root. To use Keep Awake with the lid closed, install the wakecup "
              "package from " +
                  address + ".");
}

// The about panel names what works on the tray in use: a hold only where a press reaches the icon,
// GNOME's double click and menu, and the way to a tray where there is none.
TEST(WordingTest, TheHelpLineNamesWhatWorksOnTheTrayInUse) {
    const auto wording = linuxWording("/usr/libexec/wakecup/wakecup-lid");
    // The phrases are searched as case-sensitive substrings: "Right-click" at the start of a
    // sentence and "right-click" within one are different entries.
    struct Case {
        const char* name;
        TrayHost host;
        bool opensMenuOnClick;
        std::vector<std::string> names;
        std::vector<std::string> leavesOut;
    };
    // Each host appears with the click flag off and on. The flag has to change the line for a
    // status notifier, where the second row forbids the "Right-click" that the first one requires.
    const Case cases[] = {
        {"X11 tray",
         TrayHost::xembed,
         false,
         {"Click the tray icon", "Press and hold", "right-click"},
         {}},
        {"X11 tray beside GNOME's watcher",
         TrayHost::xembed,
         true,
         {"Press and hold"},
         {"Double-click"}},
        {"status-notifier host that passes clicks",
         TrayHost::statusNotifier,
         false,
         {"Click the tray icon to keep", "Right-click"},
         {"hold", "first item"}},
        {"GNOME's AppIndicator extension",
         TrayHost::statusNotifier,
         true,
         {"Double-click", "first item", "timer presets"},
         {"hold", "Right-click"}},
        {"no tray",
         TrayHost::none,
         false,
         {"gnome-shell-extension-appindicator", "system tray"},
         {"Click the tray icon", "hold"}},
        {"no tray on GNOME",
         TrayHost::none,
         true,
         {"gnome-shell-extension-appindicator"},
         {"Click the tray icon", "Double-click"}},
    };
    // The set drops repeated lines, so its size is the number of different texts the six rows
    // produce.
    std::set<std::string> lines;
    for (const auto& c : cases) {
        const auto line = helpLine(wording, trayGestures(c.host, c.opensMenuOnClick));
        lines.insert(line);
        for (const auto& part : c.names) {
            EXPECT_NE(line.find(part), std::string::npos) << c.name << ": " << line;
        }
        for (const auto& part : c.leavesOut) {
            EXPECT_EQ(line.find(part), std::string::npos) << c.name << ": " << line;
        }
    }
    // Six rows may give just four texts. If the flag also changed the line for an X11 tray, or
    // where there is no tray, a fifth would turn up here.
    EXPECT_EQ(lines.size(), 4U);  // one line per kind of tray
}

}  // namespace
}  // namespace wakecup::linux_backend
