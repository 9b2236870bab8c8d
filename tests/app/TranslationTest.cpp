// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/LinuxWording.h"
#include "app/TextCatalogue.h"
#include "app/Translations.h"
#include "app/Version.h"
#include "app/settings/SettingsPanel.h"
#include "platform/linux/ShownText.h"
#include "platform/linux/desktop/DbusMenu.h"
#include "platform/linux/desktop/QtAlertPresenter.h"
#include "platform/linux/desktop/QtMenu.h"
#include "platform/linux/desktop/TrayStatusBar.h"
#include "platform/linux/updates/PackageKitUpdater.h"
#include "platform/linux/updates/QtUpdatePrompts.h"
#include "wakecup/ContentView.h"
#include "wakecup/KeepAwakeAlerts.h"
#include "wakecup/SleepToggleController.h"
#include "wakecup/StatusItemMenu.h"

namespace wakecup::linux_backend {
namespace {

using Mode = SleepState::Mode;
using std::chrono::seconds;

// Checks how texts reach the user in the session's language: which languages the environment asks
// for, which catalogue is loaded for them, and what menus, alerts, tooltips, the update offer and
// the about panel then show. The shown... helpers run the display code and read the resulting
// strings back. SessionLanguage installs a translator for its own lifetime, so it has to exist
// before a helper runs. One table of deferred rows drives the exact comparisons; the later tests
// check the fallback to source texts, the coverage of the catalogues and the width of notification
// titles.
constexpr const char* kHelper = "/usr/libexec/wakecup/wakecup-lid";
// A fixed present, so that remaining times come out the same on each run: kNow plus 5400 seconds
// is shown as 1h 30m.
const platform::Date kNow{seconds(1'700'000'000)};

// Installs the translation for `languages` in the application for the test's length.
class SessionLanguage {
  public:
    // load() gives null when none of the languages has a catalogue; nothing is installed then and
    // texts stay in the source language. Callers that need a translation check loaded().
    explicit SessionLanguage(const std::vector<std::string>& languages)
        : translator_(TextTranslator::load(languages)) {
        if (translator_) {
            QCoreApplication::installTranslator(translator_.get());
        }
    }
    // Qt takes no ownership of an installed translator. This body runs before translator_ is
    // destroyed, so the application lets go of the object while it still exists, and the next
    // SessionLanguage starts without it.
    ~SessionLanguage() {
        if (translator_) {
            QCoreApplication::removeTranslator(translator_.get());
        }
    }
    SessionLanguage(const SessionLanguage&) = delete;
    SessionLanguage& operator=(const SessionLanguage&) = delete;

    bool loaded() const { return translator_ != nullptr; }

  private:
    std::unique_ptr<TextTranslator> translator_;
};

// One flag sets both lidSleepInstalled and lidSleepEnabled, so the two never differ here. By
// default both are false, even for keepAwakeClosedLid: the "enabling" tooltip row uses that
// pairing, with inFlight true, for a lid setting that is not yet in force.
SleepState stateIn(Mode mode, bool lidSleepPrevented = false) {
    SleepState state;
    state.mode = mode;
    state.lidSleepInstalled = lidSleepPrevented;
    state.lidSleepEnabled = lidSleepPrevented;
    return state;
}

// The texts of a menu as the Qt edge shows it.
std::vector<std::string> shownMenu(const StatusItemMenu& menu) {
    QMenu qmenu;
    fillQMenu(qmenu, menu.build({}));
    std::vector<std::string> texts;
    for (const QAction* action : qmenu.actions()) {
        // A section heading can be a QAction that is a separator with text, as QMenu::addSection
        // makes it, so a separator is dropped when its text is empty and kept otherwise. Dropping
        // them by kind alone could lose "Wechseln zwischen" from the result.
        if (!action->isSeparator() || !action->text().isEmpty()) {
            texts.push_back(action->text().toStdString());
        }
    }
    return texts;
}

// The item a menu-click host shows first, in the Qt menu and in the exported D-Bus menu.
std::vector<std::string> shownClickItem(const std::string& title) {
    platform::Menu menu;
    StatusItemMenu::addClickItem(menu, title, {});
    QMenu qmenu;
    fillQMenu(qmenu, menu);
    // The same title is read twice, from the Qt action and from the D-Bus "label" property, so the
    // result has two entries that should agree. A missing property turns into an empty string and
    // shows up as a mismatch.
    return {qmenu.actions().at(0)->text().toStdString(),
            DbusMenuLayout::propertiesOf(menu.items.at(0))
                .value(QStringLiteral("label"))
                .toString()
                .toStdString()};
}

// Title, message and buttons of an alert as the Qt edge shows it.
std::vector<std::string> shownAlert(const platform::Alert& alert) {
    const auto box = makeMessageBox(alert);
    std::vector<std::string> texts = {unbrokenText(box->text()).toStdString(),
                                      unbrokenText(box->informativeText()).toStdString()};
    // The order of alertButtons is part of the result: the closed-lid warning expects
    // "Einschalten" before "Abbrechen", after its two texts.
    for (const QAbstractButton* button : alertButtons(*box)) {
        texts.push_back(button->text().toStdString());
    }
    return texts;
}

std::string shownToolTip(const SleepState& state, bool inFlight,
                         std::optional<platform::Date> until) {
    return shownText(statusItemToolTip(state, inFlight, until, kNow, linuxWording(kHelper)))
        .toStdString();
}

// Window title, message and question of the update offer.
std::vector<std::string> shownUpdateOffer() {
    QtUpdatePrompts prompts;
    prompts.available(QStringLiteral("wakecup"), QStringLiteral("1.2.0"), QStringLiteral("1.3.0"),
                      QString(), [](bool) {});
    const auto* box = qobject_cast<QMessageBox*>(prompts.current());
    // qobject_cast gives null when there is no current prompt or it is not a QMessageBox. The
    // empty result then fails the comparison with the three expected texts, and no null is
    // dereferenced.
    if (box == nullptr) {
        return {};
    }
    return {box->windowTitle().toStdString(), box->text().toStdString(),
            box->informativeText().toStdString()};
}

std::vector<std::string> shownPanel() {
    SettingsPanel panel{ContentView::body(linuxWording(kHelper))};
    std::vector<std::string> texts;
    for (const QLabel* label : panel.findChildren<QLabel*>()) {
        texts.push_back(unbrokenText(label->text()).toStdString());
    }
    return texts;
}

TEST(SessionLanguagesTest, FollowsGettextOrderAndGivesTheSourceTextsForCAndEnglish) {
    using Env = std::map<std::string, std::string>;
    struct Row {
        Env environment;
        std::vector<std::string> languages;
    };
    // A locale loses its encoding and modifier and is followed by its bare language:
    // de_AT.UTF-8@euro gives de_AT, de. LANGUAGE entries come before the locale's own, empty
    // entries are skipped and repeats are kept, so fr::de with LANG de_DE.UTF-8 gives fr, de,
    // de_DE, de.
    const Row rows[] = {
        {{{"LANG", "de_DE.UTF-8"}}, {"de_DE", "de"}},
        {{{"LANG", "de_AT.UTF-8@euro"}}, {"de_AT", "de"}},
        {{{"LANG", "fr"}}, {"fr"}},
        {{{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"fr_FR", "fr"}},
        {{{"LC_MESSAGES", "fr_CA.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"fr_CA", "fr"}},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "de_CH.UTF-8"}}, {"de_CH", "de"}},
        {{{"LANGUAGE", "fr::de"}, {"LANG", "de_DE.UTF-8"}}, {"fr", "de", "de_DE", "de"}},
        // A C locale ignores LANGUAGE, as gettext does.
        {{{"LANGUAGE", "de"}, {"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, {}},
        {{{"LANGUAGE", "de"}, {"LANG", "C.UTF-8"}}, {}},
        {{{"LANG", "POSIX"}}, {}},
        {{{"LANG", "en_US.UTF-8"}}, {}},
        // English before another language: the source texts win.
        {{{"LANGUAGE", "en_GB:de"}, {"LANG", "de_DE.UTF-8"}}, {}},
        {{{"LANGUAGE", "fr:en:de"}, {"LANG", "de_DE.UTF-8"}}, {"fr"}},
        {{}, {}},
    };
    for (const auto& row : rows) {
        // The variables are handed over through a lookup, so a row can tell an unset variable
        // (nullopt) from one set to an empty string. The row with empty LC_ALL and LC_MESSAGES
        // expects both to be passed over in favour of LANG.
        const auto languages =
            sessionLanguages([&](const char* name) -> std::optional<std::string> {
                const auto found = row.environment.find(name);
                return found != row.environment.end() ? std::optional(found->second) : std::nullopt;
            });
        std::string where;
        for (const auto& [name, value] : row.environment) {
            where += name + "=" + value + " ";
        }
        EXPECT_EQ(languages, row.languages) << where;
    }
}

TEST(TranslatorTest, LoadsTheFirstLanguageWithACatalogue) {
    EXPECT_TRUE(TextTranslator::load({"de_AT", "de"}));
    EXPECT_TRUE(TextTranslator::load({"xx_YY", "xx", "fr"}));
    EXPECT_FALSE(TextTranslator::load({"xx_YY", "xx"}));
    EXPECT_FALSE(TextTranslator::load({}));
    // The catalogue, not the first name that merely exists, decides.
    const auto french = TextTranslator::load({"fr_BE", "fr", "de"});
    ASSERT_TRUE(french);
    EXPECT_EQ(french->translate(kTextContext, "Keep Awake").toStdString(), "Garder éveillé");
}

using Shown = std::function<std::vector<std::string>()>;

// One expectation of the table: run shown while language is installed and compare its texts, in
// order, with expected. shown is a function rather than a result because the table is built before
// a translator is installed.
struct ShownRow {
    const char* what;
    const char* language;
    Shown shown;
    std::vector<std::string> expected;
};

// The menu, the alerts, the tooltip, the notification and the about panel, with the core's own
// English texts, each in a menu state or alert that shows the texts.
std::vector<ShownRow> edgeRows() {
    // Taken before a row's translator is installed and copied into the rows, so this wording holds
    // no text in the row's language; the translated results come from the display step.
    const auto wording = linuxWording(kHelper);
    const auto in90m = std::optional(kNow + seconds(5400));
    const auto in2h = std::optional(kNow + seconds(7200));
    // 270 seconds are four and a half minutes; the expected French text says 4 min, so the part
    // minute is dropped, not rounded up.
    const auto in4m = std::optional(kNow + seconds(270));
    const auto tip = [](SleepState state, bool inFlight, std::optional<platform::Date> until) {
        // Captures by value, because the row is run after edgeRows() has returned and its
        // parameters and locals are gone.
        return Shown([=] { return std::vector{shownToolTip(state, inFlight, until)}; });
    };
    return {
        {"menu, keeping awake for 1h 30m",
         "de",
         [=] { return shownMenu(StatusItemMenu(stateIn(Mode::keepAwake), in90m, true, kNow)); },
         {"Wach halten — noch 1 Std. 30 Min.", "Wechseln zwischen", "Wach halten",
          "Wach halten (zugeklappt)", "Unbegrenzt", "Timer — noch 1 Std. 30 Min.", "5 Min.",
          "15 Min.", "30 Min.", "1 Stunde", "2 Stunden", "6 Stunden", "12 Stunden", "24 Stunden",
          "Nach Updates suchen...", "wakecup beenden"}},
        {"menu, off",
         "de",
         [=] { return shownMenu(StatusItemMenu(stateIn(Mode::off), std::nullopt, false, kNow)); },
         {"Ruhezustand wie gewohnt", "Wechseln zwischen", "Wach halten", "Wach halten (zugeklappt)",
          "Nach Updates suchen...", "wakecup beenden"}},
        {"menu, closed lid for 2h",
         "de",
         [=] {
             // Entry 0 is the state line and entry 5 the timer line, counted as in the full list
             // of the first row. 7200 seconds leave no minutes over, so the text ends at the
             // hours: 2 Std.
             auto texts =
                 shownMenu(StatusItemMenu(stateIn(Mode::keepAwakeClosedLid), in2h, true, kNow));
             return std::vector{texts.at(0), texts.at(5)};
         },
         {"Wach halten (zugeklappt) — noch 2 Std.", "Timer — noch 2 Std."}},
        {"menu, closed lid for 4m",
         "fr",
         [=] {
             auto texts =
                 shownMenu(StatusItemMenu(stateIn(Mode::keepAwakeClosedLid), in4m, true, kNow));
             // Picks the state line, the heading, the no-limit item, the timer line, the 5-minute
             // and 1-hour presets and the quit item. An item inserted earlier in the menu moves
             // these positions.
             return std::vector{texts.at(0), texts.at(1), texts.at(4), texts.at(5),
                                texts.at(6), texts.at(9), texts.back()};
         },
         {"Garder éveillé (capot fermé) — encore 4\u00a0min", "Alterner entre", "Sans limite",
          "Minuterie — encore 4\u00a0min", "5\u00a0min", "1\u00a0heure", "Quitter wakecup"}},
        {"tooltip, indefinitely",
         "de",
         tip(stateIn(Mode::keepAwake), false, std::nullopt),
         {"Der Computer bleibt wach"}},
        {"tooltip, 1h 30m left",
         "de",
         tip(stateIn(Mode::keepAwake), false, in90m),
         {"Der Computer bleibt noch 1 Std. 30 Min. wach"}},
        {"tooltip, lid-close sleep prevented",
         "de",
         tip(stateIn(Mode::keepAwakeClosedLid, true), false, in90m),
         {"Der Computer bleibt wach (kein Ruhezustand beim Zuklappen)"}},
        {"tooltip, enabling",
         "de",
         tip(stateIn(Mode::keepAwakeClosedLid), true, std::nullopt),
         {"Ruhezustand beim Zuklappen wird abgeschaltet"}},
        {"tooltip, held while a command runs",
         "de",
         [=] {
             // The final true stands for a running command, and it wins over the time limit: in90m
             // is passed as well, yet the expected text names no remaining time.
             return std::vector{shownText(statusItemToolTip(stateIn(Mode::keepAwake), false, in90m,
                                                            kNow, wording, true))
                                    .toStdString()};
         },
         {"Der Computer bleibt wach, solange ein Befehl läuft"}},
        {"menu-click host's first item",
         "de",
         [=] {
             auto texts = shownClickItem(wording.clickTurnsOn);
             for (const auto& title : {wording.clickTurnsOnClosedLid, wording.clickTurnsOff}) {
                 const auto more = shownClickItem(title);
                 texts.insert(texts.end(), more.begin(), more.end());
             }
             return texts;
         },
         {"„Wach halten“ einschalten", "„Wach halten“ einschalten", "Auch zugeklappt wach halten",
          "Auch zugeklappt wach halten", "Ausschalten", "Ausschalten"}},
        {"menu-click host's first item, closed lid next",
         "fr",
         [=] { return shownClickItem(wording.clickTurnsOnClosedLid); },
         {"Garder éveillé capot fermé", "Garder éveillé capot fermé"}},
        {"update offer",
         "de",
         [] { return shownUpdateOffer(); },
         {"Softwareaktualisierung", "wakecup 1.3.0 ist verfügbar",
          "Sie haben 1.2.0. Möchten Sie das Update jetzt installieren?"}},
        // tr() of a class in a namespace looks its texts up under the qualified class name.
        {"update failure from PackageKit",
         "fr",
         [] {
             return std::vector{
                 PackageKitUpdater::tr("Could not check for updates.").toStdString()};
         },
         {"Impossible de rechercher des mises à jour."}},
        {"tooltip, off",
         "de",
         tip(stateIn(Mode::off), false, std::nullopt),
         {"Ruhezustand erlaubt"}},
        {"tooltip, 1h 30m left",
         "fr",
         tip(stateIn(Mode::keepAwake), false, in90m),
         {"L'ordinateur reste éveillé encore 1\u00a0h 30\u00a0min"}},
        {"closed-lid warning",
         "de",
         [=] { return shownAlert(alerts::thermalWarning(wording)); },
         {"Auch zugeklappt wach halten?",
          "Läuft der Computer zugeklappt, kann er überhitzen, besonders unter hoher Last.\n\n"
          "wakecup überwacht die Temperatur des Computers und schaltet „Wach halten“ automatisch "
          "aus, wenn er zu heiß wird.",
          "Einschalten", "Abbrechen"}},
        {"assertion error",
         "de",
         [=] { return shownAlert(alerts::assertionError(wording)); },
         {"Dieser Computer konnte nicht wach gehalten werden",
          "wakecup konnte den Ruhezustand bei Inaktivität nicht verhindern: Weder die "
          "Energieverwaltung der Arbeitsumgebung noch systemd-logind hat die Anfrage angenommen.",
          "OK"}},
        {"lid helper missing, with its path",
         "de",
         [=] { return shownAlert(alerts::helperMissingError("/opt/wake cup/wakecup-lid")); },
         {"Verhindern des Ruhezustands beim Zuklappen konnte nicht eingerichtet werden",
          "Das Deckel-Hilfsprogramm von wakecup ist nicht installiert: /opt/wake cup/wakecup-lid "
          "fehlt "
          "oder gehört nicht root. Um „Wach halten“ auch zugeklappt zu nutzen, installieren Sie "
          "das Paket wakecup von " WAKECUP_PACKAGE_ADDRESS ".",
          "OK"}},
        // The desktop's name is translated in turn.
        {"lid handled by the desktop",
         "fr",
         [=] { return shownAlert(alerts::lidSleepEnableError(wording, "KDE's power management")); },
         {"Impossible d'empêcher la veille à la fermeture du capot",
          "La fermeture du capot est gérée par la gestion de l'énergie de KDE, et wakecup n'a pas "
          "pu la régler sur «\u00a0Ne rien faire\u00a0». «\u00a0Garder éveillé\u00a0» reste "
          "activé, mais fermer le capot peut mettre cet ordinateur en veille. L'action à la "
          "fermeture du capot se trouve dans les réglages d'énergie du bureau.",
          "OK"}},
        // A path that holds "%1" is shown as it is, not filled in again.
        {"restore command, with a path",
         "fr",
         [] {
             return shownAlert(alerts::lidSleepDisableError(linuxWording("/opt/%1/wakecup-lid")));
         },
         {"Impossible de rétablir la veille à la fermeture du capot",
          "wakecup n'a pas pu exécuter correctement son programme d'aide pour le capot. Pour "
          "rétablir le comportement normal du capot, lancez\u00a0: sudo '/opt/%1/wakecup-lid' "
          "restore",
          "OK"}},
        {"overheat notification",
         "de",
         [=] {
             return std::vector{shownText("wakecup turned off").toStdString(),
                                shownText(wording.overheatNotificationBody).toStdString()};
         },
         {"wakecup hat sich ausgeschaltet",
          "Ihr Computer wurde zu heiß. „Wach halten“ wurde zur Sicherheit ausgeschaltet. Sie "
          "können es wieder einschalten, sobald Sie bereit sind."}},
        {"about panel",
         "de",
         [] { return shownPanel(); },
         {"wakecup",
          "Klicken Sie auf das Symbol im Systembereich, um diesen Computer wach zu halten. "
          "Gedrückt halten oder Rechtsklick zeigt die Timer-Vorgaben.",
          std::string("Version ") + wakecup::kVersion}},
    };
}

TEST(TranslationTest, TheQtEdgeShowsTheSessionLanguage) {
    // edgeRows() builds the table once, before the loop installs its first translator. The
    // SessionLanguage of one pass is gone before the next begins, so German and French rows can
    // stand in mixed order.
    for (const auto& row : edgeRows()) {
        const SessionLanguage language({row.language});
        ASSERT_TRUE(language.loaded()) << row.language;
        EXPECT_EQ(row.shown(), row.expected) << row.what << " (" << row.language << ")";
    }
}

// Without a translation the edge shows the core's texts byte for byte, and so does a loaded
// translation for a text it does not know.
TEST(TranslationTest, SourceLanguageAndUnknownTextsStayByteExact) {
    const auto wording = linuxWording(kHelper);
    const auto in90m = std::optional(kNow + seconds(5400));
    const StatusItemMenu menu(stateIn(Mode::keepAwakeClosedLid), in90m, true, kNow);
    std::vector<std::string> core;
    for (const auto& item : menu.build({}).items) {
        // The core marks separators by kind, while shownMenu drops the ones without text. The two
        // filters have to select the same entries for the lists to match, headings included.
        if (item.kind != platform::MenuItemKind::separator) {
            core.push_back(item.title);
        }
    }
    const auto warning = alerts::thermalWarning(wording);
    const std::vector<std::string> coreWarning = {warning.messageText, warning.informativeText,
                                                  "Enable", "Cancel"};
    const auto toolTip = statusItemToolTip(stateIn(Mode::keepAwake), false, in90m, kNow, wording);

    // These comparisons have to run before the German translator below is installed; from then on
    // the same helpers would give German for known texts.
    EXPECT_EQ(shownMenu(menu), core);
    EXPECT_EQ(shownAlert(warning), coreWarning);
    EXPECT_EQ(shownText(toolTip).toStdString(), "Keeping the computer awake for 1h 30m");
    EXPECT_EQ(core.front(), "Keep Awake (closed lid) — 1h 30m left");

    const SessionLanguage german({"de"});
    // Near misses: "Keep Awake!" differs from a known text by one character and "12h 5x" resembles
    // a duration without being one. A lookup that matched loosely would alter them, and the empty
    // text must stay empty too.
    for (const std::string unknown : {"Something new", "", "Keep Awake!", "12h 5x"}) {
        EXPECT_EQ(shownText(unknown).toStdString(), unknown);
    }
    EXPECT_EQ(localized("Something new"), "Something new");
}

// Every listed text and pattern is translated in every shipped language, with the same parts;
// every text the core puts in a menu, an alert or the tooltip is listed.
TEST(TranslationTest, EveryTextIsTranslatedWithItsParts) {
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    const auto partsOf = [](const QString& text) {
        // A multiset ignores order but counts repeats: a translation may put %2 before %1, but
        // leaving one out, or using it twice when the source has it once, fails. The pattern takes
        // a single digit, so %10 would be read as %1.
        std::multiset<QString> parts;
        auto match = placeholder.globalMatch(text);
        while (match.hasNext()) {
            parts.insert(match.next().captured());
        }
        return parts;
    };
    const auto wording = linuxWording(kHelper);
    std::vector<std::string> shown;
    // Collects finished texts across states: three modes, four time limits and, for the tooltip,
    // both values of prevented and inFlight, which makes 12 menus and 48 tooltips.
    for (const Mode mode : {Mode::off, Mode::keepAwake, Mode::keepAwakeClosedLid}) {
        // No limit, one minute, one hour, and 3661 seconds, which is an hour with a minute and a
        // second over, so that durations of minutes alone, hours alone and both parts are covered.
        for (const auto until :
             {std::optional<platform::Date>{}, std::optional(kNow + seconds(60)),
              std::optional(kNow + seconds(3600)), std::optional(kNow + seconds(3661))}) {
            for (const auto& item :
                 StatusItemMenu(stateIn(mode), until, true, kNow).build({}).items) {
                shown.push_back(item.title);
            }
            for (const bool prevented : {false, true}) {
                for (const bool inFlight : {false, true}) {
                    shown.push_back(statusItemToolTip(stateIn(mode, prevented), inFlight, until,
                                                      kNow, wording));
                }
            }
        }
    }
    for (const auto& alert :
         {alerts::assertionError(wording), alerts::thermalStateError(wording),
          alerts::thermalWarning(wording), alerts::installError(),
          alerts::helperMissingError(kHelper), alerts::lidSleepEnableError(wording),
          alerts::lidSleepEnableError(wording, "the desktop's power manager"),
          alerts::lidSleepDisableError(wording)}) {
        shown.push_back(alert.messageText);
        shown.push_back(alert.informativeText);
        for (const auto& title : alert.buttonTitles()) {
            shown.push_back(title);
        }
    }
    shown.push_back(wording.overheatNotificationBody);
    shown.push_back(wording.assertionReason);
    shown.push_back(wording.helpText);
    for (const auto& text :
         {wording.menuHostHelpText, wording.clickTurnsOn, wording.clickTurnsOnClosedLid,
          wording.clickTurnsOff, wording.clickHostHelpText, wording.noTrayHelpText,
          statusItemToolTip(stateIn(Mode::keepAwake), false, std::nullopt, kNow, wording, true),
          std::string(kNoTrayTitle), std::string(kNoTrayAdvice)}) {
        shown.push_back(text);
    }

    for (const char* language : {"de", "fr"}) {
        // The translator is asked directly and not installed, so a text it lacks comes back empty.
        // Going through shownText would hide the gap, since that falls back to the source text.
        const auto translator = TextTranslator::load({language});
        ASSERT_TRUE(translator) << language;
        for (const char* text : cataloguedTexts()) {
            EXPECT_FALSE(translator->translate(kTextContext, text).isEmpty())
                << language << ": " << text;
        }
        // Composed sources still hold their placeholders, such as %1, and a translation must hold
        // the same ones, or a value would be lost when the text is filled in. A missing
        // translation has no parts, so it fails too for a source that has some.
        for (const auto& composed : composedTexts()) {
            const QString translated = translator->translate(kTextContext, composed.source);
            EXPECT_EQ(partsOf(translated), partsOf(QString::fromUtf8(composed.source)))
                << language << ": " << composed.source << " -> " << translated.toStdString();
        }
        for (const auto& text : shown) {
            // The menu loop above adds the titles of separators unfiltered, and these may be
            // empty. An empty text has nothing to translate and would otherwise count as missing.
            if (!text.empty()) {
                EXPECT_FALSE(translator->translate(kTextContext, text.c_str()).isEmpty())
                    << language << ": not translated: " << text;
            }
        }
    }
}

// A notification daemon shows the title on one line in a bold 11-point font and cuts the rest.
// The narrowest measured, xfce4-notifyd 0.7 (Debian 12) with its default theme, showed "Closed-lid
// Keep Awake needs the wak…" of a longer title (GNOME Shell 43 gives the title 381 pixels). Every
// title wakecup sends fits in that width, in every language, measured in DejaVu Sans, the fonts'
// fallback and wider than GNOME's Cantarell, at 11 points on a 96-dpi screen.
TEST(TranslationTest, NotificationTitlesFitTheDaemonsTitleLine) {
    QFont bold(QStringLiteral("DejaVu Sans"));
    // 11 points at 96 dpi are 11 × 96 / 72 = 14.67 pixels, rounded to 15. A pixel size keeps the
    // measure independent of the resolution of the screen the test runs on.
    bold.setPixelSize(15);
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The limit is the width of the part the daemon still showed, without the ellipsis that
    // followed it.
    const int titleLine =
        metrics.horizontalAdvance(QStringLiteral("Closed-lid Keep Awake needs the wak"));
    const auto wording = linuxWording(kHelper);
    const std::vector<std::string> titles = {"wakecup turned off", wording.lidSleepLostTitle,
                                             kNoTrayTitle};
    for (const char* language : {"en", "de", "fr"}) {
        // loaded() is not asserted here, unlike in the edge test: a language without a catalogue
        // is measured in the source texts.
        const SessionLanguage session({language});
        for (const auto& title : titles) {
            const QString shown = shownText(title);
            EXPECT_LE(metrics.horizontalAdvance(shown), titleLine)
                << language << ": " << shown.toStdString();
        }
    }
}

}  // namespace
}  // namespace wakecup::linux_backend
