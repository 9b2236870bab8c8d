// SPDX-License-Identifier: MIT
// The Plasma 6 PowerDevil lever against its configuration file and a python-dbusmock stand-in for
// PowerDevil's D-Bus methods (refreshStatus and the live lid action), on a private session bus:
// Plasma 6 cannot run on this Debian 12 machine. The stand-in reads the file on refreshStatus as
// PowerDevil does, and can be told to keep its old action as PowerDevil does while a profile
// change is held off.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusMessage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/linux/system/GSettingsLidLever.h"
#include "platform/linux/system/GnomeLidLever.h"
#include "platform/linux/system/Plasma5LidLever.h"
#include "platform/linux/system/Plasma6LidLever.h"
#include "platform/linux/system/XfconfLidLever.h"
#include "support/PrivateBus.h"

namespace wakecup::linux_backend {
namespace {

using wakecup::testing::PrivateBus;
using wakecup::testing::ScratchDirectory;

// Drives the Plasma 6 lever through engage and release and checks three things: the text of
// powerdevilrc, the lid action the mock reports, and the record left for a later run. The parts
// meet in files. The mock's refreshStatus parses powerdevilrc and writes its result to "live", and
// lidAction serves that file back. A separate test asks a set of levers which lock holders they
// handle. The constant below is both the bus name and the interface name of the mock's main
// object.
const QString kService = QStringLiteral("org.kde.Solid.PowerManagement");
const QString kPath = QStringLiteral("/org/kde/Solid/PowerManagement");
// A second object of the same service. It carries lidAction, so SetUp must add it before it can
// add that method.
const QString kButtonsPath =
    QStringLiteral("/org/kde/Solid/PowerManagement/Actions/HandleButtonEvents");

// The live action follows the file's [AC] LidAction (1, sleep, when unset) on refreshStatus,
// unless a file "stubborn" exists; with a file "broken", refreshStatus fails.
QString refreshCode(const std::filesystem::path& dir) {
    return QString::fromStdString(
        "import os\n"
        "d = '" +
        dir.string() +
        "'\n"
        "if os.path.exists(d + '/broken'):\n"
        "    import dbus\n"
        "    raise dbus.exceptions.DBusException('no reload', "
        "name='org.freedesktop.DBus.Error.Failed')\n"
        "if not os.path.exists(d + '/stubborn'):\n"
        "    live = '1'\n"
        "    group = ''\n"
        "    path = d + '/config/powerdevilrc'\n"
        "    for line in (open(path).read().splitlines() if os.path.exists(path) else []):\n"
        "        if line.startswith('['):\n"
        "            group = line\n"
        "        elif group == '[AC][SuspendAndShutdown]' and line.startswith('LidAction='):\n"
        "            live = line.split('=', 1)[1]\n"
        "    open(d + '/live', 'w').write(live)\n");
}

// Gives each test its own bus and scratch directory, and builds the mock in a fixed order: the
// service, its refreshStatus, the second object, then lidAction on that object.
class Plasma6LeverTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps a reference to argc and uses argv for its whole life, so these
        // must be static like the application itself.
        static int argc = 1;
        static char name[] = "system_powerdevil_lever_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            static QCoreApplication app(argc, argv);
        }
    }
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body. The levers are given no bus
        // connection, so the address goes into the environment, overwritten for each test because
        // each has a new bus.
        ASSERT_TRUE(session.isRunning());
        ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().toUtf8().constData(), 1);
        ASSERT_TRUE(session.startGenericMock(kService, kPath, kService));
        ASSERT_TRUE(session.addMethod(kService, kPath, kService, "refreshStatus", "", "",
                                      refreshCode(dir.path())));
        // A D-Bus error also comes back as a message, so the reply's type has to be checked to
        // know the object exists.
        ASSERT_EQ(
            session
                .call(kService, kPath, "org.freedesktop.DBus.Mock", "AddObject",
                      {kButtonsPath,
                       QStringLiteral("org.kde.Solid.PowerManagement.Actions.HandleButtonEvents"),
                       QVariantMap(), QVariantList()})
                .type(),
            QDBusMessage::ReplyMessage);
        // Python run on each call, with "ret" as the answer. An empty file falls back to 1, while
        // the text "0" is a non-empty string and so still gives 0.
        ASSERT_TRUE(session.addMethod(
            kService, kButtonsPath, "org.kde.Solid.PowerManagement.Actions.HandleButtonEvents",
            "lidAction", "", "i",
            QString::fromStdString("ret = int(open('" + (dir / "live").string() +
                                   "').read() or 1)")));
        // lidAction opens this file, so it must exist before the first refresh. It is also the old
        // action that a stubborn mock keeps.
        dir.write("live", "1");
        // Only the directory is made; each test decides whether powerdevilrc exists in it.
        std::filesystem::create_directories(dir / "config");
    }
    // Every call makes a new object over the same record and configuration, so one lever can
    // release what another engaged.
    Plasma6LidLever lever() { return {dir / "record", dir / "config", ::getuid()}; }
    // Reads the mock's state straight from its file, without a call on the bus.
    int live() { return std::stoi(dir.read("live")); }
    std::size_t refreshes() { return session.methodCalls(kService, kPath, "refreshStatus").size(); }

    PrivateBus session;
    ScratchDirectory dir;
};

TEST_F(Plasma6LeverTest, SetsNoLidActionEverywhereAndGivesTheFileBackByteForByte) {
    // The person chose hibernate on battery; the rest is at its defaults, so not in the file.
    const std::string original =
        "[General]\nconfigVersion=2\n\n[Battery][SuspendAndShutdown]\nLidAction=2\n";
    dir.write("config/powerdevilrc", original);
    auto engaged = lever();
    ASSERT_TRUE(engaged.engage());
    EXPECT_EQ(live(), 0);
    const auto changed = dir.read("config/powerdevilrc");
    // LidAction must stand directly below its group header. Battery's 2 has to become 0, and the
    // two groups missing from the original have to be added.
    for (const char* group : {"[AC]", "[Battery]", "[LowBattery]"}) {
        EXPECT_NE(changed.find(std::string(group) + "[SuspendAndShutdown]\nLidAction=0"),
                  std::string::npos)
            << changed;
    }
    EXPECT_TRUE(lever().release());  // as a later run would
    EXPECT_EQ(dir.read("config/powerdevilrc"), original);
    // The restored file has no [AC] group, so the mock falls back to 1; Battery's 2 plays no part.
    EXPECT_EQ(live(), 1);
    // One refresh for engage and one for release, even though two lever objects made them.
    EXPECT_EQ(refreshes(), 2u);
}

TEST_F(Plasma6LeverTest, WithoutAFileItLeavesNoneBehind) {
    auto engaged = lever();
    ASSERT_TRUE(engaged.engage());
    EXPECT_EQ(live(), 0);
    EXPECT_TRUE(engaged.release());
    EXPECT_FALSE(std::filesystem::exists(dir / "config" / "powerdevilrc"));
    EXPECT_EQ(live(), 1);
}

// Empty groups and spacing KDE would not write itself stay; a group or a file that holds the
// person's own settings by the time it is given back stays theirs.
TEST_F(Plasma6LeverTest, GivesBackEmptyGroupsAndOddFormattingAndKeepsWhatThePersonAdded) {
    struct Case {
        const char* what;
        std::string original;
        std::string added;  // what the person adds while the lever is engaged
        std::string expected;
    };
    const std::string odd =
        "[AC][SuspendAndShutdown]\n\n\n[General]\nconfigVersion = 2\r\n  [Empty]  \n\n"
        "[Battery][SuspendAndShutdown]\n";
    const std::vector<Case> cases{
        {"empty groups and odd spacing", odd, "", odd},
        {"an empty group header at the end", "[AC][SuspendAndShutdown]", "",
         "[AC][SuspendAndShutdown]"},
        {"settings added to a group the lever made", "", "DimDisplayWhenIdle=false\n",
         "[LowBattery][SuspendAndShutdown]\nDimDisplayWhenIdle=false\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "config" / "powerdevilrc");
        if (!c.original.empty()) {
            dir.write("config/powerdevilrc", c.original);
        }
        ASSERT_TRUE(lever().engage());
        EXPECT_EQ(live(), 0);
        if (!c.added.empty()) {
            dir.write("config/powerdevilrc", dir.read("config/powerdevilrc") + c.added);
        }
        EXPECT_TRUE(lever().release());
        EXPECT_EQ(dir.read("config/powerdevilrc"), c.expected);
        EXPECT_EQ(LidLeverRecord(dir / "record").load().status, LidLeverRecord::Status::none);
    }
}

TEST_F(Plasma6LeverTest, APowerDevilThatKeepsItsActionFailsTheLeverAndGetsTheFileBack) {
    const std::string original = "[AC][SuspendAndShutdown]\nLidAction=1\n";
    dir.write("config/powerdevilrc", original);
    // refreshStatus still answers normally but leaves "live" at 1, so the failure shows only in
    // the action itself.
    dir.write("stubborn", "");
    auto engaged = lever();
    EXPECT_FALSE(engaged.engage());
    EXPECT_EQ(dir.read("config/powerdevilrc"), original);
    // A failed engage must leave no record, or a later run would find something to undo.
    EXPECT_EQ(LidLeverRecord(dir / "record").load().status, LidLeverRecord::Status::none);
}

TEST_F(Plasma6LeverTest, WithoutPowerDevilOnTheBusTheLeverFailsAndChangesNothing) {
    // The bus itself keeps running; only the service name loses its owner.
    ASSERT_TRUE(session.killMock(kService));
    const std::string original = "[AC][SuspendAndShutdown]\nLidAction=1\n";
    dir.write("config/powerdevilrc", original);
    auto engaged = lever();
    EXPECT_FALSE(engaged.engage());
    EXPECT_EQ(dir.read("config/powerdevilrc"), original);
}

// PowerDevil running but not reloading keeps "do nothing" in force: the give-back is not done
// until it reloads. One that has gone reads the file when it starts again.
TEST_F(Plasma6LeverTest, AGiveBackPowerDevilDidNotReloadStaysRecordedUntilItDoes) {
    const std::string original = "[AC][SuspendAndShutdown]\nLidAction=1\n";
    dir.write("config/powerdevilrc", original);
    ASSERT_TRUE(lever().engage());
    dir.write("broken", "");
    EXPECT_FALSE(lever().release());
    EXPECT_EQ(dir.read("config/powerdevilrc"), original);
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(LidLeverRecord(dir / "record").load().status, LidLeverRecord::Status::read);
    std::filesystem::remove(dir / "broken");
    EXPECT_TRUE(lever().release());
    EXPECT_EQ(live(), 1);
    EXPECT_EQ(dir.read("config/powerdevilrc"), original);
    EXPECT_EQ(LidLeverRecord(dir / "record").load().status, LidLeverRecord::Status::none);

    ASSERT_TRUE(lever().engage());
    ASSERT_TRUE(session.killMock(kService));
    EXPECT_TRUE(lever().release());
    EXPECT_EQ(dir.read("config/powerdevilrc"), original);
    EXPECT_EQ(LidLeverRecord(dir / "record").load().status, LidLeverRecord::Status::none);
}

// Which lever speaks for which lock holder: by the holder's program, by its reason when the
// program cannot be read, and never for another user's.
TEST(LidLeverChoiceTest, EachLeverSpeaksOnlyForItsOwnDesktopInThisSession) {
    ScratchDirectory dir;
    const uid_t me = ::getuid();
    const uid_t other = me + 1;
    // A PowerDevil 5 installed; its lock's holder has no process to read.
    dir.write("usr/lib/x86_64-linux-gnu/libexec/org_kde_powerdevil", "ELF libKF5CoreAddons.so.5");
    XfconfLidLever xfce(dir / "r1", me);
    Plasma5LidLever plasma5(dir / "r2", dir / "config", me, dir.path());
    Plasma6LidLever plasma6(dir / "r3", dir / "config", me, dir.path());
    GnomeLidLever gnome(me);
    GSettingsLidLever mate(GSettingsLidLever::mate(), dir / "r6", me);
    GSettingsLidLever cinnamon(GSettingsLidLever::cinnamon(), dir / "r7", me);
    const std::vector<std::pair<std::string, const platform::LidSwitchLever*>> levers{
        {"xfce", &xfce},   {"plasma5", &plasma5}, {"plasma6", &plasma6},
        {"gnome", &gnome}, {"mate", &mate},       {"cinnamon", &cinnamon}};
    struct Case {
        platform::LidSwitchHolder holder;
        std::vector<std::string> expected;
    };
    const std::string gsdWhy = "External monitor attached or configuration changed recently";
    const std::vector<Case> cases{
        {{"xfce4-power-manager", "", me, 0, "xfce4-power-manager"}, {"xfce"}},
        {{"xfce4-power-manager", "", me, 0, ""}, {"xfce"}},
        {{"PowerDevil", "KDE handles power events", me, 0, "org_kde_powerdevil"}, {"plasma5"}},
        {{"PowerDevil", "KDE handles power events", me, 0, ""}, {"plasma5"}},
        {{"PowerDevil", "KDE handles power events", me, 0, "impostor"}, {}},
        {{"PowerDevil", "KDE handles power events", other, 0, "org_kde_powerdevil"}, {}},
        {{"tester", gsdWhy, me, 0, "gsd-power"}, {"gnome"}},
        {{"tester", gsdWhy, me, 0, ""}, {"gnome"}},
        {{"tester", gsdWhy, other, 0, "gsd-power"}, {}},  // the greeter's, say
        {{"tester", gsdWhy, me, 0, "impostor"}, {}},      // the process outranks its words
        {{"tester", "Mate power manager handles these events", me, 0, "mate-power-manager"},
         {"mate"}},
        {{"tester", "Multiple displays attached", me, 0, "csd-power"}, {"cinnamon"}},
        {{"tester", "Multiple displays attached", me, 0, ""}, {"cinnamon"}},
        {{"someone", "mine", me, 0, "some-daemon"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder.who + "/" + c.holder.program + "/" + std::to_string(c.holder.uid));
        std::vector<std::string> chosen;
        for (const auto& [name, lever] : levers) {
            if (lever->handles(c.holder)) {
                chosen.push_back(name);
            }
        }
        EXPECT_EQ(chosen, c.expected);
    }
}

// Which PowerDevil holds the lid: the KDE libraries of its running process decide, else those
// of the program installed; the files in the configuration directory never do. PowerDevil 6
// leaves Plasma 5's profiles file behind holding only a note that it migrated.
TEST(LidLeverChoiceTest, EachPowerDevilLeverSpeaksOnlyForItsOwnPowerDevil) {
    const uid_t me = ::getuid();
    constexpr std::uint32_t kPid = 4242;
    const std::string debian = "usr/lib/x86_64-linux-gnu/libexec/org_kde_powerdevil";
    const std::string other = "usr/libexec/org_kde_powerdevil";
    const std::string kf5 = "ELF libKF5ConfigCore.so.5 libKF5Solid.so.5";
    const std::string kf6 = "ELF libKF6ConfigCore.so.6 libKF6Solid.so.6";
    const std::string migrated = "[Migration]\nMigratedProfilesToPlasma6=powerdevilrc\n";
    const std::string profiles = "[AC][HandleButtonEvents]\nlidAction=1\n";
    struct Case {
        const char* what;
        std::optional<std::string> maps;  // the holder's /proc/PID/maps; absent: unreadable
        std::string programPath;          // empty: no PowerDevil installed
        std::string program;
        std::string profilesFile;  // powermanagementprofilesrc; empty: none
        std::vector<int> expected;
    };
    const std::vector<Case> cases{
        {"Plasma 6 migrated from 5", kf6, debian, kf6, migrated, {6}},
        {"Plasma 5", kf5, debian, kf5, profiles, {5}},
        {"Plasma 6, fresh", kf6, debian, kf6, "", {6}},
        {"upgraded to 6, PowerDevil 5 still running", kf5, debian, kf6, migrated, {5}},
        {"Plasma 6, process unreadable", std::nullopt, debian, kf6, migrated, {6}},
        {"Plasma 6 elsewhere, process unreadable", std::nullopt, other, kf6, profiles, {6}},
        {"Plasma 5, process unreadable", std::nullopt, debian, kf5, profiles, {5}},
        {"process unreadable, program unreadable", std::nullopt, debian, "ELF", profiles, {}},
        {"process unreadable, nothing installed", std::nullopt, "", "", profiles, {}},
        {"maps without KDE libraries", "libc.so.6", debian, kf6, migrated, {6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory dir;
        std::filesystem::create_directories(dir / "config");
        if (!c.profilesFile.empty()) {
            dir.write("config/powermanagementprofilesrc", c.profilesFile);
        }
        if (c.maps) {
            dir.write("proc/" + std::to_string(kPid) + "/maps", *c.maps);
        }
        if (!c.programPath.empty()) {
            dir.write(c.programPath, c.program);
        }
        const platform::LidSwitchHolder holder{"PowerDevil", "KDE handles power events", me, kPid,
                                               "org_kde_powerdevil"};
        Plasma5LidLever plasma5(dir / "r5", dir / "config", me, dir.path());
        Plasma6LidLever plasma6(dir / "r6", dir / "config", me, dir.path());
        std::vector<int> chosen;
        if (plasma5.handles(holder)) {
            chosen.push_back(5);
        }
        if (plasma6.handles(holder)) {
            chosen.push_back(6);
        }
        EXPECT_EQ(chosen, c.expected);
    }
}

}  // namespace
}  // namespace wakecup::linux_backend
