<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>QtUpdatePrompts</name>
    <message>
        <source>Software Update</source>
        <translation>Softwareaktualisierung</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Nach Updates wird gesucht...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>You&apos;re up to date!</source>
        <translation>Sie sind auf dem neuesten Stand!</translation>
    </message>
    <message>
        <source>%1 %2 is the newest version available.</source>
        <translation>%1 %2 ist die neueste verfügbare Version.</translation>
    </message>
    <message>
        <source>You have %1. Would you like to install it now?</source>
        <translation>Sie haben %1. Möchten Sie das Update jetzt installieren?</translation>
    </message>
    <message>
        <source>%1 %2 is available</source>
        <translation>%1 %2 ist verfügbar</translation>
    </message>
    <message>
        <source>Install Update</source>
        <translation>Update installieren</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Nicht jetzt</translation>
    </message>
    <message>
        <source>Installing %1 %2...</source>
        <translation>%1 %2 wird installiert...</translation>
    </message>
    <message>
        <source>%1 %2 is installed.</source>
        <translation>%1 %2 ist installiert.</translation>
    </message>
    <message>
        <source>Restart %1 now to use the new version?</source>
        <translation>%1 jetzt neu starten, um die neue Version zu verwenden?</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>Neu starten</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
</context>
<context>
    <name>SettingsPanel</name>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>Icon colour:</source>
        <translation>Symbolfarbe:</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Hell</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dunkel</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Beim Anmelden starten</translation>
    </message>
</context>
<context>
    <name>wakecup</name>
    <message>
        <source>Sleeping normally</source>
        <translation>Ruhezustand wie gewohnt</translation>
    </message>
    <message>
        <source>Keep Awake</source>
        <translation>Wach halten</translation>
    </message>
    <message>
        <source>Keep Awake (closed lid)</source>
        <translation>Wach halten (zugeklappt)</translation>
    </message>
    <message>
        <source>Timer</source>
        <translation>Timer</translation>
    </message>
    <message>
        <source>Cycle through</source>
        <translation>Wechseln zwischen</translation>
    </message>
    <message>
        <source>Indefinitely</source>
        <translation>Unbegrenzt</translation>
    </message>
    <message>
        <source>5 min</source>
        <translation>5 Min.</translation>
    </message>
    <message>
        <source>15 min</source>
        <translation>15 Min.</translation>
    </message>
    <message>
        <source>30 min</source>
        <translation>30 Min.</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 Stunde</translation>
    </message>
    <message>
        <source>2 hours</source>
        <translation>2 Stunden</translation>
    </message>
    <message>
        <source>6 hours</source>
        <translation>6 Stunden</translation>
    </message>
    <message>
        <source>12 hours</source>
        <translation>12 Stunden</translation>
    </message>
    <message>
        <source>24 hours</source>
        <translation>24 Stunden</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Nach Updates suchen...</translation>
    </message>
    <message>
        <source>Quit wakecup</source>
        <translation>wakecup beenden</translation>
    </message>
    <message>
        <source>Sleep allowed</source>
        <translation>Ruhezustand erlaubt</translation>
    </message>
    <message>
        <source>Enabling lid-close sleep prevention</source>
        <translation>Ruhezustand beim Zuklappen wird abgeschaltet</translation>
    </message>
    <message>
        <source>Keeping the computer awake</source>
        <translation>Der Computer bleibt wach</translation>
    </message>
    <message>
        <source>Keeping the computer awake (lid-close sleep prevented)</source>
        <translation>Der Computer bleibt wach (kein Ruhezustand beim Zuklappen)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Einschalten</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Could not keep this computer awake</source>
        <translation>Dieser Computer konnte nicht wach gehalten werden</translation>
    </message>
    <message>
        <source>wakecup could not block idle sleep: neither the desktop&apos;s power manager nor systemd-logind accepted the request.</source>
        <translation>wakecup konnte den Ruhezustand bei Inaktivität nicht verhindern: Weder die Energieverwaltung der Arbeitsumgebung noch systemd-logind hat die Anfrage angenommen.</translation>
    </message>
    <message>
        <source>Computer is too hot for closed-lid Keep Awake</source>
        <translation>Der Computer ist zu heiß, um zugeklappt wach zu bleiben</translation>
    </message>
    <message>
        <source>wakecup did not enable lid-close prevention because the system reports a serious thermal state. Try again after the computer cools down.</source>
        <translation>wakecup hat den Ruhezustand beim Zuklappen nicht abgeschaltet, weil das System einen kritischen Temperaturzustand meldet. Versuchen Sie es erneut, wenn der Computer abgekühlt ist.</translation>
    </message>
    <message>
        <source>Keep Awake with the lid closed?</source>
        <translation>Auch zugeklappt wach halten?</translation>
    </message>
    <message>
        <source>Running your computer with the lid closed can cause it to overheat, especially under heavy load.

wakecup will monitor your computer&apos;s temperature and automatically turn off Keep Awake if it gets too hot.</source>
        <translation>Läuft der Computer zugeklappt, kann er überhitzen, besonders unter hoher Last.

wakecup überwacht die Temperatur des Computers und schaltet „Wach halten“ automatisch aus, wenn er zu heiß wird.</translation>
    </message>
    <message>
        <source>Could not set up lid-close prevention</source>
        <translation>Verhindern des Ruhezustands beim Zuklappen konnte nicht eingerichtet werden</translation>
    </message>
    <message>
        <source>wakecup needs administrator access to prevent sleep when the lid is closed. Please try again and enter your password when prompted.</source>
        <translation>wakecup benötigt Administratorrechte, um den Ruhezustand beim Zuklappen zu verhindern. Bitte versuchen Sie es erneut und geben Sie Ihr Passwort ein, wenn Sie dazu aufgefordert werden.</translation>
    </message>
    <message>
        <source>Could not prevent lid-close sleep</source>
        <translation>Ruhezustand beim Zuklappen konnte nicht verhindert werden</translation>
    </message>
    <message>
        <source>wakecup could not run its lid helper successfully. Keep Awake is still on, but closing the lid may put this computer to sleep.</source>
        <translation>wakecup konnte sein Deckel-Hilfsprogramm nicht erfolgreich ausführen. „Wach halten“ ist weiterhin an, aber beim Zuklappen kann dieser Computer in den Ruhezustand gehen.</translation>
    </message>
    <message>
        <source>Could not restore lid-close sleep</source>
        <translation>Ruhezustand beim Zuklappen konnte nicht wiederhergestellt werden</translation>
    </message>
    <message>
        <source>wakecup turned off</source>
        <translation>wakecup hat sich ausgeschaltet</translation>
    </message>
    <message>
        <source>Your computer was getting hot. Keep Awake was disabled for safety. You can re-enable it when ready.</source>
        <translation>Ihr Computer wurde zu heiß. „Wach halten“ wurde zur Sicherheit ausgeschaltet. Sie können es wieder einschalten, sobald Sie bereit sind.</translation>
    </message>
    <message>
        <source>wakecup is keeping this computer awake</source>
        <translation>wakecup hält diesen Computer wach</translation>
    </message>
    <message>
        <source>wakecup</source>
        <translation>wakecup</translation>
    </message>
    <message>
        <source>Click the tray icon to keep this computer awake. Press and hold, or right-click, for timer presets.</source>
        <translation>Klicken Sie auf das Symbol im Systembereich, um diesen Computer wach zu halten. Gedrückt halten oder Rechtsklick zeigt die Timer-Vorgaben.</translation>
    </message>
    <message>
        <source>no graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set</source>
        <translation>keine grafische Sitzung: weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt</translation>
    </message>
    <message>
        <source>this is a Wayland session, but Qt&apos;s Wayland support is not installed (install the qt6-wayland package)</source>
        <translation>dies ist eine Wayland-Sitzung, aber die Wayland-Unterstützung von Qt ist nicht installiert (installieren Sie das Paket qt6-wayland)</translation>
    </message>
    <message>
        <source>another wakecup is running but does not answer</source>
        <translation>ein anderes wakecup läuft, antwortet aber nicht</translation>
    </message>
    <message>
        <source>while needs a command to run: wakecup while -- COMMAND [ARGUMENT...]</source>
        <translation>while braucht einen Befehl zum Ausführen: wakecup while -- BEFEHL [ARGUMENT...]</translation>
    </message>
    <message>
        <source>no session bus, so no running wakecup can be reached</source>
        <translation>kein Sitzungsbus, daher ist kein laufendes wakecup erreichbar</translation>
    </message>
    <message>
        <source>wakecup is not running in this session</source>
        <translation>wakecup läuft in dieser Sitzung nicht</translation>
    </message>
    <message>
        <source>the running wakecup does not take commands (is it still starting, or older?)</source>
        <translation>das laufende wakecup nimmt keine Befehle an (startet es noch oder ist es älter?)</translation>
    </message>
    <message>
        <source>no answer from wakecup (an alert may be waiting on the screen)</source>
        <translation>keine Antwort von wakecup (vielleicht wartet eine Meldung auf dem Bildschirm)</translation>
    </message>
    <message>
        <source>the running wakecup does not answer with its state</source>
        <translation>das laufende wakecup meldet seinen Zustand nicht</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>the command was not run</source>
        <translation>der Befehl wurde nicht ausgeführt</translation>
    </message>
    <message>
        <source>lid-close sleep is not prevented</source>
        <translation>der Ruhezustand beim Zuklappen ist nicht verhindert</translation>
    </message>
    <message>
        <source>refused: the computer is too hot for the closed-lid mode</source>
        <translation>abgelehnt: der Computer ist zu heiß für den zugeklappten Modus</translation>
    </message>
    <message>
        <source>refused: the lid helper is not installed</source>
        <translation>abgelehnt: das Deckel-Hilfsprogramm ist nicht installiert</translation>
    </message>
    <message>
        <source>refused: the closed-lid warning was cancelled</source>
        <translation>abgelehnt: die Warnung zum zugeklappten Betrieb wurde abgebrochen</translation>
    </message>
    <message>
        <source>refused: lid-close prevention could not be set up</source>
        <translation>abgelehnt: das Verhindern des Ruhezustands beim Zuklappen konnte nicht eingerichtet werden</translation>
    </message>
    <message>
        <source>refused: the system would not keep the computer awake</source>
        <translation>abgelehnt: das System hält den Computer nicht wach</translation>
    </message>
    <message>
        <source>%1h %2m</source>
        <translation>%1 Std. %2 Min.</translation>
    </message>
    <message>
        <source>%1h</source>
        <translation>%1 Std.</translation>
    </message>
    <message>
        <source>%1m</source>
        <translation>%1 Min.</translation>
    </message>
    <message>
        <source>Keep Awake — %1 left</source>
        <translation>Wach halten — noch %1</translation>
    </message>
    <message>
        <source>Keep Awake (closed lid) — %1 left</source>
        <translation>Wach halten (zugeklappt) — noch %1</translation>
    </message>
    <message>
        <source>Timer — %1 left</source>
        <translation>Timer — noch %1</translation>
    </message>
    <message>
        <source>Keeping the computer awake for %1</source>
        <translation>Der Computer bleibt noch %1 wach</translation>
    </message>
    <message>
        <source>wakecup could not run its lid helper successfully. To restore normal lid behavior, run: sudo %1 restore</source>
        <translation>wakecup konnte sein Deckel-Hilfsprogramm nicht erfolgreich ausführen. Um das normale Verhalten beim Zuklappen wiederherzustellen, führen Sie aus: sudo %1 restore</translation>
    </message>
    <message>
        <source>cannot connect to the Wayland compositor %1</source>
        <translation>keine Verbindung zum Wayland-Compositor %1</translation>
    </message>
    <message>
        <source>cannot connect to the graphical session (DISPLAY=%1, WAYLAND_DISPLAY=%2)</source>
        <translation>keine Verbindung zur grafischen Sitzung (DISPLAY=%1, WAYLAND_DISPLAY=%2)</translation>
    </message>
    <message>
        <source>%1; lid-close sleep prevented</source>
        <translation>%1; Ruhezustand beim Zuklappen verhindert</translation>
    </message>
    <message>
        <source>%1; lid-close sleep not prevented yet</source>
        <translation>%1; Ruhezustand beim Zuklappen noch nicht verhindert</translation>
    </message>
    <message>
        <source>%1, no time limit</source>
        <translation>%1, ohne Zeitlimit</translation>
    </message>
    <message>
        <source>%1, the time is up</source>
        <translation>%1, Zeit abgelaufen</translation>
    </message>
    <message>
        <source>%1, %2 left</source>
        <translation>%1, noch %2</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot; after %2</source>
        <translation>unerwartetes Argument „%1“ nach %2</translation>
    </message>
    <message>
        <source>unknown option &quot;%1&quot; for on</source>
        <translation>unbekannte Option „%1“ für on</translation>
    </message>
    <message>
        <source>unknown option &quot;%1&quot; for while (put -- before the command)</source>
        <translation>unbekannte Option „%1“ für while (setzen Sie -- vor den Befehl)</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a duration (like 90s, 15m, 2h or 1h30m, up to 366 days)</source>
        <translation>„%1“ ist keine Dauer (etwa 90s, 15m, 2h oder 1h30m, höchstens 366 Tage)</translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot; (see wakecup --help)</source>
        <translation>unbekannter Befehl „%1“ (siehe wakecup --help)</translation>
    </message>
    <message>
        <source>unknown mode &quot;%1&quot; (off, keepAwake, keepAwakeClosedLid)</source>
        <translation>unbekannter Modus „%1“ (off, keepAwake, keepAwakeClosedLid)</translation>
    </message>
    <message>
        <source>a duration from 1 second to 366 days, not %1</source>
        <translation>eine Dauer von 1 Sekunde bis 366 Tage, nicht %1</translation>
    </message>
    <message>
        <source>no hold %1 of this caller</source>
        <translation>dieser Aufrufer hat keinen Halteauftrag %1</translation>
    </message>
    <message>
        <source>the mode is %1, not %2</source>
        <translation>der Modus ist %1, nicht %2</translation>
    </message>
    <message>
        <source>lid-close sleep could not be prevented; the mode is %1</source>
        <translation>der Ruhezustand beim Zuklappen konnte nicht verhindert werden; der Modus ist %1</translation>
    </message>
    <message>
        <source>wakecup Settings</source>
        <translation>wakecup-Einstellungen</translation>
    </message>
    <message>
        <source>Turn On Keep Awake</source>
        <translation>„Wach halten“ einschalten</translation>
    </message>
    <message>
        <source>Keep Awake with the Lid Closed</source>
        <translation>Auch zugeklappt wach halten</translation>
    </message>
    <message>
        <source>Turn Off</source>
        <translation>Ausschalten</translation>
    </message>
    <message>
        <source>Keeping the computer awake while a command runs</source>
        <translation>Der Computer bleibt wach, solange ein Befehl läuft</translation>
    </message>
    <message>
        <source>Keeping the computer awake; the time is up</source>
        <translation>Der Computer bleibt wach; die Zeit ist abgelaufen</translation>
    </message>
    <message>
        <source>the desktop&apos;s power manager</source>
        <translation>die Energieverwaltung der Arbeitsumgebung</translation>
    </message>
    <message>
        <source>GNOME&apos;s power settings</source>
        <translation>die Energieeinstellungen von GNOME</translation>
    </message>
    <message>
        <source>KDE&apos;s power management</source>
        <translation>die Energieverwaltung von KDE</translation>
    </message>
    <message>
        <source>Xfce&apos;s power manager</source>
        <translation>die Energieverwaltung von Xfce</translation>
    </message>
    <message>
        <source>No system tray found</source>
        <translation>Kein Systembereich gefunden</translation>
    </message>
    <message>
        <source>waiting for the alert on screen…</source>
        <translation>warte auf die Meldung auf dem Bildschirm…</translation>
    </message>
    <message>
        <source>wakecup&apos;s lid helper is not installed: %1 is missing or not owned by root. To use Keep Awake with the lid closed, install the wakecup package from %2.</source>
        <translation>Das Deckel-Hilfsprogramm von wakecup ist nicht installiert: %1 fehlt oder gehört nicht root. Um „Wach halten“ auch zugeklappt zu nutzen, installieren Sie das Paket wakecup von %2.</translation>
    </message>
    <message>
        <source>Closing the lid is handled by %1, and wakecup could not set it to do nothing. Keep Awake is still on, but closing the lid may put this computer to sleep. The lid action is in the desktop&apos;s power settings.</source>
        <translation>Das Zuklappen wird durch %1 gesteuert, und wakecup konnte es nicht auf „Nichts tun“ stellen. „Wach halten“ ist weiterhin an, aber beim Zuklappen kann dieser Computer in den Ruhezustand gehen. Die Aktion beim Zuklappen finden Sie in den Energieeinstellungen der Arbeitsumgebung.</translation>
    </message>
    <message>
        <source>%1 in another user&apos;s session</source>
        <translation>%1 in der Sitzung eines anderen Benutzers</translation>
    </message>
    <message>
        <source>%1, while a command runs</source>
        <translation>%1, solange ein Befehl läuft</translation>
    </message>
    <message>
        <source>could not end the hold: %1</source>
        <translation>der Halteauftrag konnte nicht beendet werden: %1</translation>
    </message>
    <message>
        <source>could not save the icon colour in %1</source>
        <translation>die Symbolfarbe konnte nicht in %1 gespeichert werden</translation>
    </message>
    <message>
        <source>unknown option &quot;%1&quot;</source>
        <translation>unbekannte Option „%1“</translation>
    </message>
    <message>
        <source>option &quot;%1&quot; needs a value</source>
        <translation>Option „%1“ braucht einen Wert</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an icon colour (automatic, light or dark)</source>
        <translation>„%1“ ist keine Symbolfarbe (automatic, light oder dark)</translation>
    </message>
    <message>
        <source>Closed-lid Keep Awake ended</source>
        <translation>„Wach halten“ (zugeklappt) beendet</translation>
    </message>
    <message>
        <source>The system&apos;s lid settings changed, so closing the lid may put this computer to sleep. Keep Awake is still on.</source>
        <translation>Die Deckeleinstellungen des Systems haben sich geändert, daher kann dieser Computer beim Zuklappen in den Ruhezustand gehen. „Wach halten“ ist weiterhin an.</translation>
    </message>
    <message>
        <source>Closing the lid is now handled by %1, so it may put this computer to sleep. Keep Awake is still on. The lid action is in the desktop&apos;s power settings.</source>
        <translation>Das Zuklappen wird jetzt durch %1 gesteuert, daher kann dieser Computer dabei in den Ruhezustand gehen. „Wach halten“ ist weiterhin an. Die Aktion beim Zuklappen finden Sie in den Energieeinstellungen der Arbeitsumgebung.</translation>
    </message>
    <message>
        <source>MATE&apos;s power manager</source>
        <translation>die Energieverwaltung von MATE</translation>
    </message>
    <message>
        <source>Cinnamon&apos;s power settings</source>
        <translation>die Energieeinstellungen von Cinnamon</translation>
    </message>
    <message>
        <source>Double-click the tray icon to keep this computer awake, or click it and choose the menu&apos;s first item; the same menu has the timer presets.</source>
        <translation>Doppelklicken Sie auf das Symbol im Systembereich, um diesen Computer wach zu halten, oder klicken Sie darauf und wählen Sie den ersten Eintrag des Menüs; im selben Menü finden Sie die Timer-Vorgaben.</translation>
    </message>
    <message>
        <source>Click the tray icon to keep this computer awake. Right-click it for timer presets.</source>
        <translation>Klicken Sie auf das Symbol im Systembereich, um diesen Computer wach zu halten. Ein Rechtsklick darauf zeigt die Timer-Vorgaben.</translation>
    </message>
    <message>
        <source>No tray shows the wakecup cup on this desktop yet. On GNOME, install gnome-shell-extension-appindicator and turn it on in Extensions; elsewhere, add a system tray to the panel.</source>
        <translation>Auf dieser Arbeitsfläche zeigt noch kein Systembereich die wakecup-Tasse. Installieren Sie unter GNOME gnome-shell-extension-appindicator und schalten Sie die Erweiterung in „Erweiterungen“ ein; anderswo fügen Sie der Leiste einen Systembereich hinzu.</translation>
    </message>
    <message>
        <source>wakecup keeps running and its cup appears as soon as the desktop shows tray icons. On GNOME, install the package gnome-shell-extension-appindicator and turn its extension on in Extensions, then log out and back in; elsewhere, add a system tray or status notifier area to the panel.</source>
        <translation>wakecup läuft weiter, und die Tasse erscheint, sobald die Arbeitsfläche Symbole im Systembereich zeigt. Installieren Sie unter GNOME das Paket gnome-shell-extension-appindicator, schalten Sie die Erweiterung in „Erweiterungen“ ein und melden Sie sich dann ab und wieder an; anderswo fügen Sie der Leiste einen Systembereich oder einen Bereich für Statusbenachrichtigungen hinzu.</translation>
    </message>
    <message>
        <source>Usage: wakecup [COMMAND]

With no command, starts wakecup in the tray, or opens the settings panel of the one
already running. A command controls the running wakecup:

  on [DURATION]         keep the computer awake, for DURATION (90s, 15m, 2h, 1h30m)
                        or with no deadline
  on --closed-lid [DURATION]
                        keep it awake with the lid closed too
  off                   let the computer sleep normally
  toggle                move to the next mode, as a click on the cup does
  status [--json]       show the mode, the time left and the tooltip
  while -- COMMAND...   keep the computer awake while COMMAND runs, whatever else
                        is asked meanwhile; exits with COMMAND&apos;s status
  icon-colour [automatic|light|dark]
                        show or set the cup&apos;s colour: automatic follows the panel;
                        light suits dark panels, dark suits light ones
  autostart [on|off]    show or set whether wakecup starts at login
  --version             print the version

Exit status: 0 done; 1 refused or failed (the reason is printed); 2 bad arguments;
3 no wakecup running. For while: COMMAND&apos;s status (128+N when killed by signal N),
125 when wakecup could not keep the computer awake (COMMAND is then not run),
126 when COMMAND cannot be run, 127 when it is not found.
</source>
        <translation>Aufruf: wakecup [BEFEHL]

Ohne Befehl startet wakecup im Systembereich oder öffnet das Einstellungsfenster des
bereits laufenden wakecup. Ein Befehl steuert das laufende wakecup:

  on [DAUER]            den Computer wach halten, für DAUER (90s, 15m, 2h,
                        1h30m) oder ohne Frist
  on --closed-lid [DAUER]
                        ihn auch zugeklappt wach halten
  off                   den Computer wie gewohnt schlafen lassen
  toggle                zum nächsten Modus wechseln, wie ein Klick auf die
                        Tasse
  status [--json]       Modus, verbleibende Zeit und Tooltip anzeigen
  while -- BEFEHL...    den Computer wach halten, solange BEFEHL läuft, was
                        auch immer währenddessen verlangt wird; endet mit dem
                        Status von BEFEHL
  icon-colour [automatic|light|dark]
                        die Farbe der Tasse anzeigen oder festlegen: automatic
                        folgt der Leiste; light passt zu dunklen Leisten, dark
                        zu hellen
  autostart [on|off]    anzeigen oder festlegen, ob wakecup beim Anmelden
                        startet
  --version             die Version ausgeben

Rückgabewert: 0 erledigt; 1 abgelehnt oder fehlgeschlagen (der Grund wird
ausgegeben); 2 falsche Argumente; 3 kein wakecup läuft. Bei while: der Status
von BEFEHL (128+N, wenn durch Signal N beendet), 125, wenn wakecup den Computer
nicht wach halten konnte (BEFEHL wird dann nicht ausgeführt), 126, wenn BEFEHL
nicht ausführbar ist, 127, wenn er nicht gefunden wird.
</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not on or off</source>
        <translation>„%1“ ist weder on noch off</translation>
    </message>
    <message>
        <source>could not write %1: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>could not write %1</source>
        <translation>%1 konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>could not remove %1: %2</source>
        <translation>%1 konnte nicht entfernt werden: %2</translation>
    </message>
</context>
<context>
    <name>wakecup::linux_backend::PackageKitTransaction</name>
    <message>
        <source>PackageKit stopped during the transaction.</source>
        <translation>PackageKit wurde während des Vorgangs beendet.</translation>
    </message>
    <message>
        <source>PackageKit is not available.</source>
        <translation>PackageKit ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>PackageKit did not start a transaction: %1</source>
        <translation>PackageKit hat keinen Vorgang gestartet: %1</translation>
    </message>
    <message>
        <source>Not allowed: %1</source>
        <translation>Nicht erlaubt: %1</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>PackageKit ended the transaction unsuccessfully (exit code %1).</source>
        <translation>PackageKit hat den Vorgang erfolglos beendet (Exit-Code %1).</translation>
    </message>
    <message>
        <source>PackageKit ended the transaction without a result.</source>
        <translation>PackageKit hat den Vorgang ohne Ergebnis beendet.</translation>
    </message>
</context>
<context>
    <name>wakecup::linux_backend::PackageKitUpdater</name>
    <message>
        <source>Could not check for updates.</source>
        <translation>Es konnte nicht nach Updates gesucht werden.</translation>
    </message>
    <message>
        <source>The package %1 is no longer installed.</source>
        <translation>Das Paket %1 ist nicht mehr installiert.</translation>
    </message>
    <message>
        <source>Could not install %1 %2.</source>
        <translation>%1 %2 konnte nicht installiert werden.</translation>
    </message>
</context>
</TS>
