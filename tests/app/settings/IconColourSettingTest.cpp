// SPDX-License-Identifier: MIT
#include "app/settings/IconColourSetting.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/LinuxWording.h"
#include "app/settings/SettingsPanel.h"
#include "support/Fakes.h"
#include "wakecup/ContentView.h"

namespace wakecup::linux_backend {
namespace {

// Follows a stored icon colour between a defaults store, a shared choice that listeners subscribe
// to, and the drop-down box of the settings window. Each colour test builds its setting over an
// in-memory store, changes it through set() or the box's signal, and reads back the store, the
// choice or the box text. The last test does the same for the start-at-login check box, whose
// state is real files in a temporary directory. The window has no panel once it is closed and the
// deferred deletion has run, so pointers to its widgets last no longer than that.
TEST(IconColourSetting, ReadsTheFileAndKeepsWhatItDoesNotKnow) {
    const struct {
        // An empty optional leaves the key out of the store, which is a different case from a
        // stored value of the wrong text or type. All of these end as automatic.
        std::optional<platform::DefaultsValue> stored;
        IconColour expected;
    } cases[] = {
        {std::nullopt, IconColour::automatic},
        {std::string("dark"), IconColour::dark},
        {std::string("light"), IconColour::light},
        {std::string("automatic"), IconColour::automatic},
        {std::string("purple"), IconColour::automatic},
        {true, IconColour::automatic},
    };
    for (const auto& c : cases) {
        auto defaults = std::make_shared<wakecup::testing::FakeDefaults>();
        if (c.stored) {
            defaults->values[IconColourSetting::kKey] = *c.stored;
        }
        auto choice = std::make_shared<IconColourChoice>();
        // Construction alone loads the stored value into the shared choice; no read() or set() is
        // called before the checks.
        IconColourSetting setting(defaults, choice);
        EXPECT_EQ(choice->value(), c.expected);
        EXPECT_EQ(setting.value(), c.expected);
        // Reading never writes: an unknown value stays for whoever wrote it.
        EXPECT_TRUE(defaults->writes.empty());
    }
}

TEST(IconColourSetting, AChoiceIsSavedAndReachesEveryListenerOnce) {
    auto defaults = std::make_shared<wakecup::testing::FakeDefaults>();
    auto choice = std::make_shared<IconColourChoice>();
    int first = 0;
    int second = 0;
    choice->subscribe([&] { ++first; });
    const int subscription = choice->subscribe([&] { ++second; });
    // Both listeners are already subscribed here. The store is empty and the choice stays at
    // automatic, so construction brings no notice and the counts after the first set() are 1, not
    // 2.
    IconColourSetting setting(defaults, choice);

    setting.set(IconColour::light);
    EXPECT_EQ(choice->value(), IconColour::light);
    EXPECT_EQ(std::get<std::string>(defaults->values.at(IconColourSetting::kKey)), "light");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // The id from subscribe() removes just that listener. From here the repeated light adds
    // nothing and dark adds one, so first goes from 1 to 2 while second stays at 1.
    choice->unsubscribe(subscription);
    setting.set(IconColour::light);  // no change: no news
    setting.set(IconColour::dark);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
    // read() takes the value straight from the store without the setting object, so this shows
    // what was saved, apart from what the choice holds.
    EXPECT_EQ(IconColourSetting::read(*defaults), IconColour::dark);
}

TEST(IconColourSetting, TheSettingsWindowOffersTheChoiceAndSavesIt) {
    auto defaults = std::make_shared<wakecup::testing::FakeDefaults>();
    defaults->values[IconColourSetting::kKey] = std::string("dark");
    auto choice = std::make_shared<IconColourChoice>();
    auto setting = std::make_shared<IconColourSetting>(defaults, choice);
    SettingsWindow window(ContentView::body(linuxWording("/usr/libexec/wakecup/wakecup-lid")));
    window.setIconColour(setting);
    window.show();
    QComboBox* box = window.iconColourBox();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentText(), "Dark");
    EXPECT_TRUE(window.panel()->isAncestorOf(box));

    // Qt sends activated when a person picks an entry, not when code changes the index. Emitting
    // it stands in for that pick without moving the box's own current entry.
    emit box->activated(box->findText("Light"));
    EXPECT_EQ(choice->value(), IconColour::light);
    EXPECT_EQ(std::get<std::string>(defaults->values.at(IconColourSetting::kKey)), "light");

    // Changed elsewhere (the command line) while closed: the window shows it when it opens again.
    window.panel()->close();
    // No events are processed between close() and show(), so the panel is not yet deleted and the
    // box pointer taken earlier can still be used below.
    setting->set(IconColour::automatic);
    window.show();
    EXPECT_EQ(box->currentText(), "Automatic");
}

TEST(IconColourSetting, AClosedSettingsWindowIsDestroyedAndMadeAgainWithTheChoice) {
    auto defaults = std::make_shared<wakecup::testing::FakeDefaults>();
    auto setting =
        std::make_shared<IconColourSetting>(defaults, std::make_shared<IconColourChoice>());
    SettingsWindow window(ContentView::body(linuxWording("/usr/libexec/wakecup/wakecup-lid")));
    window.setIconColour(setting);
    window.show();
    // QPointer turns null when its object is destroyed, so the deletion can be checked afterwards;
    // a plain pointer would be left dangling.
    const QPointer<SettingsPanel> first = window.panel();
    first->close();
    // Gone once the event loop has run (deferred deletion included), with its choice box.
    QApplication::processEvents();
    // processEvents() leaves deferred deletions alone, so they are sent explicitly. Without this
    // line the closed panel would still exist at the checks below.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(window.panel(), nullptr);
    EXPECT_EQ(window.iconColourBox(), nullptr);

    // There is no window at this moment. The new box made by show() has to take its entry from the
    // setting, not from a signal it could have heard.
    setting->set(IconColour::dark);
    window.show();
    ASSERT_NE(window.panel(), nullptr);
    ASSERT_NE(window.iconColourBox(), nullptr);
    EXPECT_TRUE(window.panel()->isVisible());
    EXPECT_EQ(window.iconColourBox()->currentText(), "Dark");
}

TEST(IconColourSetting, AnOpenWindowFollowsAChangeMadeElsewhere) {
    auto setting = std::make_shared<IconColourSetting>(
        std::make_shared<wakecup::testing::FakeDefaults>(), std::make_shared<IconColourChoice>());
    SettingsWindow window(ContentView::body(linuxWording("/usr/libexec/wakecup/wakecup-lid")));
    window.setIconColour(setting);
    window.show();
    ASSERT_NE(window.iconColourBox(), nullptr);
    EXPECT_EQ(window.iconColourBox()->currentText(), "Automatic");
    // As `wakecup icon-colour dark` does through the bus, with the window open.
    setting->set(IconColour::dark);
    EXPECT_EQ(window.iconColourBox()->currentText(), "Dark");
    window.panel()->close();
    setting->set(IconColour::light);  // no box: nothing to update, nothing to crash
}

TEST(Autostart, TheSettingsWindowShowsAndSetsStartAtLogin) {
    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time out of each other's files, and
    // the removal below clears what an earlier run with the same id may have left.
    const fs::path root =
        fs::temp_directory_path() / ("wakecup-panel-autostart-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "xdg");
    // This entry in the xdg directory is enough to turn start at login on. The user has no file of
    // their own yet, so the box starts ticked.
    std::ofstream(root / "xdg" / Autostart::kEntryName) << "[Desktop Entry]\nExec=wakecup\n";
    auto autostart =
        std::make_shared<Autostart>(root / "home", std::vector{root / "xdg"}, "/bin/wakecup");

    SettingsWindow window(ContentView::body(linuxWording("/usr/libexec/wakecup/wakecup-lid")));
    window.setAutostart(autostart);
    window.show();
    QCheckBox* box = window.autostartBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Start at login");
    EXPECT_TRUE(window.panel()->isAncestorOf(box));
    EXPECT_TRUE(box->isChecked());

    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(autostart->enabled());
    // Turning it off writes a user entry that outweighs the one in xdg. Turning it on again
    // deletes that file, so the xdg entry counts once more.
    EXPECT_TRUE(fs::exists(autostart->userEntry()));
    box->click();
    EXPECT_TRUE(autostart->enabled());
    EXPECT_FALSE(fs::exists(autostart->userEntry()));

    // Turned off elsewhere while open: shown when the person comes back to the window.
    ASSERT_TRUE(autostart->set(false));
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    // Activation is asynchronous. The focus must really have left the panel before it comes back,
    // because the box is expected to catch up on that return.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    window.panel()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.panel()));
    EXPECT_FALSE(box->isChecked());

    // Where the entry cannot be written the box shows what holds.
    fs::remove_all(root / "home");
    // A plain file now stands where the home directory was, so no entry can be created below it.
    // Removing the directory also removed the user entry, which is why the box is ticked again
    // after show().
    std::ofstream(root / "home") << "";
    window.show();
    ASSERT_TRUE(box->isChecked());
    // The click itself unticks the box; when the write then fails, the box has to be put back to
    // ticked to match enabled().
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(autostart->enabled());
    fs::remove_all(root);
}

}  // namespace
}  // namespace wakecup::linux_backend
