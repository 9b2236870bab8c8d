<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>QtUpdatePrompts</name>
    <message>
        <source>Software Update</source>
        <translation>Mise à jour logicielle</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Recherche de mises à jour...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>You&apos;re up to date!</source>
        <translation>Vous êtes à jour&#x202f;!</translation>
    </message>
    <message>
        <source>%1 %2 is the newest version available.</source>
        <translation>%1 %2 est la version la plus récente disponible.</translation>
    </message>
    <message>
        <source>You have %1. Would you like to install it now?</source>
        <translation>Vous avez la version %1. Voulez-vous installer la mise à jour maintenant&#x202f;?</translation>
    </message>
    <message>
        <source>%1 %2 is available</source>
        <translation>%1 %2 est disponible</translation>
    </message>
    <message>
        <source>Install Update</source>
        <translation>Installer la mise à jour</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Pas maintenant</translation>
    </message>
    <message>
        <source>Installing %1 %2...</source>
        <translation>Installation de %1 %2...</translation>
    </message>
    <message>
        <source>%1 %2 is installed.</source>
        <translation>%1 %2 est installé.</translation>
    </message>
    <message>
        <source>Restart %1 now to use the new version?</source>
        <translation>Redémarrer %1 maintenant pour utiliser la nouvelle version&#x202f;?</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>Redémarrer</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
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
        <translation>Couleur de l&apos;icône&#xa0;:</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatique</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Claire</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Sombre</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Lancer à l&apos;ouverture de session</translation>
    </message>
</context>
<context>
    <name>wakecup</name>
    <message>
        <source>Sleeping normally</source>
        <translation>Mise en veille normale</translation>
    </message>
    <message>
        <source>Keep Awake</source>
        <translation>Garder éveillé</translation>
    </message>
    <message>
        <source>Keep Awake (closed lid)</source>
        <translation>Garder éveillé (capot fermé)</translation>
    </message>
    <message>
        <source>Timer</source>
        <translation>Minuterie</translation>
    </message>
    <message>
        <source>Cycle through</source>
        <translation>Alterner entre</translation>
    </message>
    <message>
        <source>Indefinitely</source>
        <translation>Sans limite</translation>
    </message>
    <message>
        <source>5 min</source>
        <translation>5&#xa0;min</translation>
    </message>
    <message>
        <source>15 min</source>
        <translation>15&#xa0;min</translation>
    </message>
    <message>
        <source>30 min</source>
        <translation>30&#xa0;min</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1&#xa0;heure</translation>
    </message>
    <message>
        <source>2 hours</source>
        <translation>2&#xa0;heures</translation>
    </message>
    <message>
        <source>6 hours</source>
        <translation>6&#xa0;heures</translation>
    </message>
    <message>
        <source>12 hours</source>
        <translation>12&#xa0;heures</translation>
    </message>
    <message>
        <source>24 hours</source>
        <translation>24&#xa0;heures</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Rechercher des mises à jour...</translation>
    </message>
    <message>
        <source>Quit wakecup</source>
        <translation>Quitter wakecup</translation>
    </message>
    <message>
        <source>Sleep allowed</source>
        <translation>Mise en veille autorisée</translation>
    </message>
    <message>
        <source>Enabling lid-close sleep prevention</source>
        <translation>Désactivation de la veille à la fermeture du capot</translation>
    </message>
    <message>
        <source>Keeping the computer awake</source>
        <translation>L&apos;ordinateur reste éveillé</translation>
    </message>
    <message>
        <source>Keeping the computer awake (lid-close sleep prevented)</source>
        <translation>L&apos;ordinateur reste éveillé (pas de veille à la fermeture du capot)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Activer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Could not keep this computer awake</source>
        <translation>Impossible de garder cet ordinateur éveillé</translation>
    </message>
    <message>
        <source>wakecup could not block idle sleep: neither the desktop&apos;s power manager nor systemd-logind accepted the request.</source>
        <translation>wakecup n&apos;a pas pu empêcher la mise en veille pour inactivité&#xa0;: ni le gestionnaire d&apos;énergie du bureau ni systemd-logind n&apos;ont accepté la demande.</translation>
    </message>
    <message>
        <source>Computer is too hot for closed-lid Keep Awake</source>
        <translation>L&apos;ordinateur est trop chaud pour rester éveillé capot fermé</translation>
    </message>
    <message>
        <source>wakecup did not enable lid-close prevention because the system reports a serious thermal state. Try again after the computer cools down.</source>
        <translation>wakecup n&apos;a pas désactivé la veille à la fermeture du capot, car le système signale un état thermique critique. Réessayez une fois l&apos;ordinateur refroidi.</translation>
    </message>
    <message>
        <source>Keep Awake with the lid closed?</source>
        <translation>Garder éveillé capot fermé&#x202f;?</translation>
    </message>
    <message>
        <source>Running your computer with the lid closed can cause it to overheat, especially under heavy load.

wakecup will monitor your computer&apos;s temperature and automatically turn off Keep Awake if it gets too hot.</source>
        <translation>Utiliser votre ordinateur capot fermé peut le faire surchauffer, surtout en cas de forte charge.

wakecup surveillera la température de votre ordinateur et désactivera automatiquement «&#xa0;Garder éveillé&#xa0;» s&apos;il devient trop chaud.</translation>
    </message>
    <message>
        <source>Could not set up lid-close prevention</source>
        <translation>Impossible de mettre en place le blocage de la veille à la fermeture du capot</translation>
    </message>
    <message>
        <source>wakecup needs administrator access to prevent sleep when the lid is closed. Please try again and enter your password when prompted.</source>
        <translation>wakecup a besoin des droits d&apos;administrateur pour empêcher la veille quand le capot est fermé. Veuillez réessayer et saisir votre mot de passe lorsqu&apos;il vous est demandé.</translation>
    </message>
    <message>
        <source>Could not prevent lid-close sleep</source>
        <translation>Impossible d&apos;empêcher la veille à la fermeture du capot</translation>
    </message>
    <message>
        <source>wakecup could not run its lid helper successfully. Keep Awake is still on, but closing the lid may put this computer to sleep.</source>
        <translation>wakecup n&apos;a pas pu exécuter correctement son programme d&apos;aide pour le capot. «&#xa0;Garder éveillé&#xa0;» reste activé, mais fermer le capot peut mettre cet ordinateur en veille.</translation>
    </message>
    <message>
        <source>Could not restore lid-close sleep</source>
        <translation>Impossible de rétablir la veille à la fermeture du capot</translation>
    </message>
    <message>
        <source>wakecup turned off</source>
        <translation>wakecup s&apos;est désactivé</translation>
    </message>
    <message>
        <source>Your computer was getting hot. Keep Awake was disabled for safety. You can re-enable it when ready.</source>
        <translation>Votre ordinateur chauffait. «&#xa0;Garder éveillé&#xa0;» a été désactivé par sécurité. Vous pourrez le réactiver dès que vous le souhaitez.</translation>
    </message>
    <message>
        <source>wakecup is keeping this computer awake</source>
        <translation>wakecup garde cet ordinateur éveillé</translation>
    </message>
    <message>
        <source>wakecup</source>
        <translation>wakecup</translation>
    </message>
    <message>
        <source>Click the tray icon to keep this computer awake. Press and hold, or right-click, for timer presets.</source>
        <translation>Cliquez sur l&apos;icône de la zone de notification pour garder cet ordinateur éveillé. Maintenez le clic ou faites un clic droit pour les durées de la minuterie.</translation>
    </message>
    <message>
        <source>no graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set</source>
        <translation>pas de session graphique : ni DISPLAY ni WAYLAND_DISPLAY n&apos;est défini</translation>
    </message>
    <message>
        <source>this is a Wayland session, but Qt&apos;s Wayland support is not installed (install the qt6-wayland package)</source>
        <translation>ceci est une session Wayland, mais la prise en charge de Wayland par Qt n&apos;est pas installée (installez le paquet qt6-wayland)</translation>
    </message>
    <message>
        <source>another wakecup is running but does not answer</source>
        <translation>un autre wakecup est lancé mais ne répond pas</translation>
    </message>
    <message>
        <source>while needs a command to run: wakecup while -- COMMAND [ARGUMENT...]</source>
        <translation>while a besoin d&apos;une commande à exécuter : wakecup while -- COMMANDE [ARGUMENT...]</translation>
    </message>
    <message>
        <source>no session bus, so no running wakecup can be reached</source>
        <translation>pas de bus de session, aucun wakecup lancé ne peut donc être joint</translation>
    </message>
    <message>
        <source>wakecup is not running in this session</source>
        <translation>wakecup n&apos;est pas lancé dans cette session</translation>
    </message>
    <message>
        <source>the running wakecup does not take commands (is it still starting, or older?)</source>
        <translation>le wakecup lancé n&apos;accepte pas de commandes (démarre-t-il encore, ou est-il plus ancien ?)</translation>
    </message>
    <message>
        <source>no answer from wakecup (an alert may be waiting on the screen)</source>
        <translation>pas de réponse de wakecup (une alerte attend peut-être à l&apos;écran)</translation>
    </message>
    <message>
        <source>the running wakecup does not answer with its state</source>
        <translation>le wakecup lancé ne donne pas son état</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Désactivé</translation>
    </message>
    <message>
        <source>the command was not run</source>
        <translation>la commande n&apos;a pas été lancée</translation>
    </message>
    <message>
        <source>lid-close sleep is not prevented</source>
        <translation>la veille à la fermeture du capot n&apos;est pas empêchée</translation>
    </message>
    <message>
        <source>refused: the computer is too hot for the closed-lid mode</source>
        <translation>refusé : l&apos;ordinateur est trop chaud pour le mode capot fermé</translation>
    </message>
    <message>
        <source>refused: the lid helper is not installed</source>
        <translation>refusé : le programme d&apos;aide pour le capot n&apos;est pas installé</translation>
    </message>
    <message>
        <source>refused: the closed-lid warning was cancelled</source>
        <translation>refusé : l&apos;avertissement capot fermé a été annulé</translation>
    </message>
    <message>
        <source>refused: lid-close prevention could not be set up</source>
        <translation>refusé : le blocage de la veille à la fermeture du capot n&apos;a pas pu être mis en place</translation>
    </message>
    <message>
        <source>refused: the system would not keep the computer awake</source>
        <translation>refusé : le système n&apos;a pas voulu garder l&apos;ordinateur éveillé</translation>
    </message>
    <message>
        <source>%1h %2m</source>
        <translation>%1&#xa0;h %2&#xa0;min</translation>
    </message>
    <message>
        <source>%1h</source>
        <translation>%1&#xa0;h</translation>
    </message>
    <message>
        <source>%1m</source>
        <translation>%1&#xa0;min</translation>
    </message>
    <message>
        <source>Keep Awake — %1 left</source>
        <translation>Garder éveillé — encore %1</translation>
    </message>
    <message>
        <source>Keep Awake (closed lid) — %1 left</source>
        <translation>Garder éveillé (capot fermé) — encore %1</translation>
    </message>
    <message>
        <source>Timer — %1 left</source>
        <translation>Minuterie — encore %1</translation>
    </message>
    <message>
        <source>Keeping the computer awake for %1</source>
        <translation>L&apos;ordinateur reste éveillé encore %1</translation>
    </message>
    <message>
        <source>wakecup could not run its lid helper successfully. To restore normal lid behavior, run: sudo %1 restore</source>
        <translation>wakecup n&apos;a pas pu exécuter correctement son programme d&apos;aide pour le capot. Pour rétablir le comportement normal du capot, lancez&#xa0;: sudo %1 restore</translation>
    </message>
    <message>
        <source>cannot connect to the Wayland compositor %1</source>
        <translation>impossible de se connecter au compositeur Wayland %1</translation>
    </message>
    <message>
        <source>cannot connect to the graphical session (DISPLAY=%1, WAYLAND_DISPLAY=%2)</source>
        <translation>impossible de se connecter à la session graphique (DISPLAY=%1, WAYLAND_DISPLAY=%2)</translation>
    </message>
    <message>
        <source>%1; lid-close sleep prevented</source>
        <translation>%1 ; veille à la fermeture du capot empêchée</translation>
    </message>
    <message>
        <source>%1; lid-close sleep not prevented yet</source>
        <translation>%1 ; veille à la fermeture du capot pas encore empêchée</translation>
    </message>
    <message>
        <source>%1, no time limit</source>
        <translation>%1, sans limite de durée</translation>
    </message>
    <message>
        <source>%1, the time is up</source>
        <translation>%1, temps écoulé</translation>
    </message>
    <message>
        <source>%1, %2 left</source>
        <translation>%1, encore %2</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot; after %2</source>
        <translation>argument inattendu « %1 » après %2</translation>
    </message>
    <message>
        <source>unknown option &quot;%1&quot; for on</source>
        <translation>option inconnue « %1 » pour on</translation>
    </message>
    <message>
        <source>unknown option &quot;%1&quot; for while (put -- before the command)</source>
        <translation>option inconnue « %1 » pour while (mettez -- avant la commande)</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a duration (like 90s, 15m, 2h or 1h30m, up to 366 days)</source>
        <translation>« %1 » n&apos;est pas une durée (comme 90s, 15m, 2h ou 1h30m, jusqu&apos;à 366 jours)</translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot; (see wakecup --help)</source>
        <translation>commande inconnue « %1 » (voir wakecup --help)</translation>
    </message>
    <message>
        <source>unknown mode &quot;%1&quot; (off, keepAwake, keepAwakeClosedLid)</source>
        <translation>mode inconnu « %1 » (off, keepAwake, keepAwakeClosedLid)</translation>
    </message>
    <message>
        <source>a duration from 1 second to 366 days, not %1</source>
        <translation>une durée de 1 seconde à 366 jours, pas %1</translation>
    </message>
    <message>
        <source>no hold %1 of this caller</source>
        <translation>aucune demande de maintien %1 de cet appelant</translation>
    </message>
    <message>
        <source>the mode is %1, not %2</source>
        <translation>le mode est %1, pas %2</translation>
    </message>
    <message>
        <source>lid-close sleep could not be prevented; the mode is %1</source>
        <translation>la veille à la fermeture du capot n&apos;a pas pu être empêchée ; le mode est %1</translation>
    </message>
    <message>
        <source>wakecup Settings</source>
        <translation>Réglages de wakecup</translation>
    </message>
    <message>
        <source>Turn On Keep Awake</source>
        <translation>Activer «&#xa0;Garder éveillé&#xa0;»</translation>
    </message>
    <message>
        <source>Keep Awake with the Lid Closed</source>
        <translation>Garder éveillé capot fermé</translation>
    </message>
    <message>
        <source>Turn Off</source>
        <translation>Désactiver</translation>
    </message>
    <message>
        <source>Keeping the computer awake while a command runs</source>
        <translation>L&apos;ordinateur reste éveillé tant qu&apos;une commande s&apos;exécute</translation>
    </message>
    <message>
        <source>Keeping the computer awake; the time is up</source>
        <translation>L&apos;ordinateur reste éveillé ; le temps est écoulé</translation>
    </message>
    <message>
        <source>the desktop&apos;s power manager</source>
        <translation>le gestionnaire d&apos;énergie du bureau</translation>
    </message>
    <message>
        <source>GNOME&apos;s power settings</source>
        <translation>les réglages d&apos;énergie de GNOME</translation>
    </message>
    <message>
        <source>KDE&apos;s power management</source>
        <translation>la gestion de l&apos;énergie de KDE</translation>
    </message>
    <message>
        <source>Xfce&apos;s power manager</source>
        <translation>le gestionnaire d&apos;énergie de Xfce</translation>
    </message>
    <message>
        <source>No system tray found</source>
        <translation>Aucune zone de notification trouvée</translation>
    </message>
    <message>
        <source>waiting for the alert on screen…</source>
        <translation>en attente de l&apos;alerte à l&apos;écran…</translation>
    </message>
    <message>
        <source>wakecup&apos;s lid helper is not installed: %1 is missing or not owned by root. To use Keep Awake with the lid closed, install the wakecup package from %2.</source>
        <translation>Le programme d&apos;aide pour le capot de wakecup n&apos;est pas installé&#xa0;: %1 est absent ou n&apos;appartient pas à root. Pour utiliser «&#xa0;Garder éveillé&#xa0;» capot fermé, installez le paquet wakecup depuis %2.</translation>
    </message>
    <message>
        <source>Closing the lid is handled by %1, and wakecup could not set it to do nothing. Keep Awake is still on, but closing the lid may put this computer to sleep. The lid action is in the desktop&apos;s power settings.</source>
        <translation>La fermeture du capot est gérée par %1, et wakecup n&apos;a pas pu la régler sur «&#xa0;Ne rien faire&#xa0;». «&#xa0;Garder éveillé&#xa0;» reste activé, mais fermer le capot peut mettre cet ordinateur en veille. L&apos;action à la fermeture du capot se trouve dans les réglages d&apos;énergie du bureau.</translation>
    </message>
    <message>
        <source>%1 in another user&apos;s session</source>
        <translation>%1 dans la session d&apos;un autre utilisateur</translation>
    </message>
    <message>
        <source>%1, while a command runs</source>
        <translation>%1, tant qu&apos;une commande s&apos;exécute</translation>
    </message>
    <message>
        <source>could not end the hold: %1</source>
        <translation>impossible de terminer la demande de maintien : %1</translation>
    </message>
    <message>
        <source>could not save the icon colour in %1</source>
        <translation>impossible d&apos;enregistrer la couleur de l&apos;icône dans %1</translation>
    </message>
    <message>
        <source>unknown option &quot;%1&quot;</source>
        <translation>option inconnue « %1 »</translation>
    </message>
    <message>
        <source>option &quot;%1&quot; needs a value</source>
        <translation>l&apos;option « %1 » attend une valeur</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an icon colour (automatic, light or dark)</source>
        <translation>« %1 » n&apos;est pas une couleur d&apos;icône (automatic, light ou dark)</translation>
    </message>
    <message>
        <source>Closed-lid Keep Awake ended</source>
        <translation>Mode capot fermé terminé</translation>
    </message>
    <message>
        <source>The system&apos;s lid settings changed, so closing the lid may put this computer to sleep. Keep Awake is still on.</source>
        <translation>Les réglages du capot du système ont changé&#xa0;: fermer le capot peut donc mettre cet ordinateur en veille. «&#xa0;Garder éveillé&#xa0;» reste activé.</translation>
    </message>
    <message>
        <source>Closing the lid is now handled by %1, so it may put this computer to sleep. Keep Awake is still on. The lid action is in the desktop&apos;s power settings.</source>
        <translation>La fermeture du capot est désormais gérée par %1&#xa0;: elle peut donc mettre cet ordinateur en veille. «&#xa0;Garder éveillé&#xa0;» reste activé. L&apos;action à la fermeture du capot se trouve dans les réglages d&apos;énergie du bureau.</translation>
    </message>
    <message>
        <source>MATE&apos;s power manager</source>
        <translation>le gestionnaire d&apos;énergie de MATE</translation>
    </message>
    <message>
        <source>Cinnamon&apos;s power settings</source>
        <translation>les réglages d&apos;énergie de Cinnamon</translation>
    </message>
    <message>
        <source>Double-click the tray icon to keep this computer awake, or click it and choose the menu&apos;s first item; the same menu has the timer presets.</source>
        <translation>Double-cliquez sur l&apos;icône de la zone de notification pour garder cet ordinateur éveillé, ou cliquez dessus et choisissez le premier élément du menu&#x202f;; le même menu propose les durées de la minuterie.</translation>
    </message>
    <message>
        <source>Click the tray icon to keep this computer awake. Right-click it for timer presets.</source>
        <translation>Cliquez sur l&apos;icône de la zone de notification pour garder cet ordinateur éveillé. Un clic droit dessus propose les durées de la minuterie.</translation>
    </message>
    <message>
        <source>No tray shows the wakecup cup on this desktop yet. On GNOME, install gnome-shell-extension-appindicator and turn it on in Extensions; elsewhere, add a system tray to the panel.</source>
        <translation>Aucune zone de notification n&apos;affiche encore la tasse de wakecup sur ce bureau. Sous GNOME, installez gnome-shell-extension-appindicator et activez-la dans Extensions&#x202f;; ailleurs, ajoutez une zone de notification au tableau de bord.</translation>
    </message>
    <message>
        <source>wakecup keeps running and its cup appears as soon as the desktop shows tray icons. On GNOME, install the package gnome-shell-extension-appindicator and turn its extension on in Extensions, then log out and back in; elsewhere, add a system tray or status notifier area to the panel.</source>
        <translation>wakecup continue de fonctionner et sa tasse apparaît dès que le bureau affiche des icônes de notification. Sous GNOME, installez le paquet gnome-shell-extension-appindicator et activez son extension dans Extensions, puis déconnectez-vous et reconnectez-vous&#x202f;; ailleurs, ajoutez une zone de notification ou une zone d&apos;éléments d&apos;état au tableau de bord.</translation>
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
        <translation>Usage : wakecup [COMMANDE]

Sans commande, démarre wakecup dans la zone de notification, ou ouvre la
fenêtre des réglages de celui déjà lancé. Une commande pilote le wakecup lancé :

  on [DURÉE]            garder l&apos;ordinateur éveillé, pendant DURÉE (90s, 15m,
                        2h, 1h30m) ou sans échéance
  on --closed-lid [DURÉE]
                        le garder éveillé aussi capot fermé
  off                   laisser l&apos;ordinateur se mettre en veille normalement
  toggle                passer au mode suivant, comme un clic sur la tasse
  status [--json]       afficher le mode, le temps restant et l&apos;infobulle
  while -- COMMANDE...  garder l&apos;ordinateur éveillé tant que COMMANDE
                        s&apos;exécute, quoi qu&apos;on demande entre-temps ; se
                        termine avec le code de COMMANDE
  icon-colour [automatic|light|dark]
                        afficher ou choisir la couleur de la tasse : automatic
                        suit le tableau de bord ; light convient aux tableaux
                        de bord sombres, dark aux clairs
  autostart [on|off]    afficher ou choisir si wakecup se lance à l&apos;ouverture
                        de session
  --version             afficher la version

Code de sortie : 0 fait ; 1 refusé ou échec (la raison est affichée) ;
2 arguments incorrects ; 3 aucun wakecup lancé. Pour while : le code de
COMMANDE (128+N si elle est tuée par le signal N), 125 si wakecup n&apos;a pas pu
garder l&apos;ordinateur éveillé (COMMANDE n&apos;est alors pas lancée), 126 si COMMANDE
ne peut pas être exécutée, 127 si elle est introuvable.
</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not on or off</source>
        <translation>«&#xa0;%1&#xa0;» n&apos;est ni on ni off</translation>
    </message>
    <message>
        <source>could not write %1: %2</source>
        <translation>impossible d&apos;écrire %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>could not write %1</source>
        <translation>impossible d&apos;écrire %1</translation>
    </message>
    <message>
        <source>could not remove %1: %2</source>
        <translation>impossible de supprimer %1&#xa0;: %2</translation>
    </message>
</context>
<context>
    <name>wakecup::linux_backend::PackageKitTransaction</name>
    <message>
        <source>PackageKit stopped during the transaction.</source>
        <translation>PackageKit s&apos;est arrêté pendant la transaction.</translation>
    </message>
    <message>
        <source>PackageKit is not available.</source>
        <translation>PackageKit n&apos;est pas disponible.</translation>
    </message>
    <message>
        <source>PackageKit did not start a transaction: %1</source>
        <translation>PackageKit n&apos;a pas démarré de transaction&#xa0;: %1</translation>
    </message>
    <message>
        <source>Not allowed: %1</source>
        <translation>Non autorisé&#xa0;: %1</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Annulé.</translation>
    </message>
    <message>
        <source>PackageKit ended the transaction unsuccessfully (exit code %1).</source>
        <translation>PackageKit a terminé la transaction sans succès (code de sortie %1).</translation>
    </message>
    <message>
        <source>PackageKit ended the transaction without a result.</source>
        <translation>PackageKit a terminé la transaction sans résultat.</translation>
    </message>
</context>
<context>
    <name>wakecup::linux_backend::PackageKitUpdater</name>
    <message>
        <source>Could not check for updates.</source>
        <translation>Impossible de rechercher des mises à jour.</translation>
    </message>
    <message>
        <source>The package %1 is no longer installed.</source>
        <translation>Le paquet %1 n&apos;est plus installé.</translation>
    </message>
    <message>
        <source>Could not install %1 %2.</source>
        <translation>Impossible d&apos;installer %1 %2.</translation>
    </message>
</context>
</TS>
