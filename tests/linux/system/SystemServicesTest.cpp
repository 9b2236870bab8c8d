// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/linux/QtMainQueue.h"
#include "platform/linux/system/ScreenChangeNotifier.h"
#include "platform/linux/system/SystemServices.h"
#include "support/PrivateBus.h"

namespace wakecup::linux_backend {
namespace {

using wakecup::testing::PrivateBus;
using wakecup::testing::runUntil;

// The application's buses are private ones, set up before Qt first looks at the environment.
class SystemServicesTest : public ::testing::Test {
  protected:
    // Runs once for the whole suite, because a process can hold only one QGuiApplication and its
    // environment has to be in place before that is constructed.
    static void SetUpTestSuite() {
        sessionBus = new PrivateBus;
        systemBus = new PrivateBus;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus->address().toUtf8().constData(), 1);
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus->address().toUtf8().constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        // QGuiApplication keeps references to argc and argv for as long as it lives, so these are
        // static like the application itself and not locals of this function.
        static int argc = 1;
        static char name[] = "system_services_test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
    // The static application is destroyed only at process exit, so it outlives both buses deleted
    // here.
    static void TearDownTestSuite() {
        delete sessionBus;
        delete systemBus;
    }
    // A failed assertion here makes the framework skip the test body, so no test runs against a
    // bus that did not start.
    void SetUp() override {
        ASSERT_TRUE(sessionBus->isRunning());
        ASSERT_TRUE(systemBus->isRunning());
        center->addObserver(this, platform::notification::screenParametersDidChange,
                            [this] { ++screenPosts; });
    }

    // Shared by all tests of the suite: a mock service started on one of these buses can still be
    // there for a later test.
    static PrivateBus* sessionBus;
    static PrivateBus* systemBus;
    // A new centre for each test, since the framework builds a fresh fixture object every time;
    // screenPosts therefore starts at 0 as well.
    std::shared_ptr<platform::NotificationCenter> center =
        std::make_shared<platform::NotificationCenter>();
    int screenPosts = 0;
};

PrivateBus* SystemServicesTest::sessionBus = nullptr;
PrivateBus* SystemServicesTest::systemBus = nullptr;

TEST_F(SystemServicesTest, BuildsEveryServiceAndNamesTheInstalledHelper) {
    auto services = makeSystemServices(std::make_shared<QtMainQueue>(), center);
    EXPECT_NE(services.idleSleepLock, nullptr);
    EXPECT_NE(services.userActivity, nullptr);
    EXPECT_NE(services.lidSensor, nullptr);
    EXPECT_NE(services.displayList, nullptr);
    EXPECT_NE(services.thermalState, nullptr);
    EXPECT_NE(services.adminShell, nullptr);
    EXPECT_NE(services.userNotifications, nullptr);
    EXPECT_EQ(services.toolPaths.lidHelper, WAKECUP_EXPECTED_HELPER);
    // The helper's path must not lead into the build tree.
    EXPECT_EQ(services.toolPaths.lidHelper.find(WAKECUP_BUILD_TREE), std::string::npos);
    EXPECT_EQ(services.toolPaths.sudo, "/usr/bin/sudo");
    EXPECT_EQ(services.toolPaths.sudoersRule, "/etc/sudoers.d/wakecup-lid");
    EXPECT_EQ(services.toolPaths.oldSudoersRule, "/etc/sudoers.d/wakecup");
}

TEST_F(SystemServicesTest, ServicesUseTheDesktopsBuses) {
    auto services = makeSystemServices(std::make_shared<QtMainQueue>(), center);
    int lost = 0;
    services.idleSleepLock->setOnLost([&] { ++lost; });
    // Nobody on either bus yet: asked there, and lost once nobody has answered with a lock.
    ASSERT_TRUE(services.idleSleepLock->acquire("r"));
    // acquire() returned true although no service was there, so the failure arrives later through
    // the callback and the event loop has to run for it.
    ASSERT_TRUE(runUntil([&] { return lost > 0; }));
    EXPECT_EQ(lost, 1);
    ASSERT_TRUE(systemBus->startMock("org.freedesktop.login1", {"--template", "logind"}, true));
    // The same lock object is used again after its loss; it must be able to ask anew.
    ASSERT_TRUE(services.idleSleepLock->acquire("r"));
    // Counts the locks logind holds. An error reply gives -1, so it cannot pass for the 0 that the
    // release check waits for.
    const auto inhibitorCount = [&] {
        const auto reply = systemBus->call("org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "ListInhibitors");
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return -1;
        }
        const auto list = reply.arguments().front().value<QDBusArgument>();
        int count = 0;
        list.beginArray();
        while (!list.atEnd()) {
            // Reading an entry is what moves the cursor on; without it atEnd() would never become
            // true.
            QVariant entry;
            list >> entry;
            ++count;
        }
        list.endArray();
        return count;
    };
    EXPECT_TRUE(runUntil([&] { return inhibitorCount() == 1; }));
    services.idleSleepLock->release();
    EXPECT_TRUE(runUntil([&] { return inhibitorCount() == 0; }));
    // Letting go on purpose is not a loss, so the count stays at the 1 from the first attempt.
    EXPECT_EQ(lost, 1);
}

TEST_F(SystemServicesTest, ScreenChangesPostTheScreenNotificationOncePerChange) {
    ScreenChangeNotifier notifier(center);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The signal is emitted by hand, so the offscreen screen itself does not change.
    emit screen->geometryChanged(QRect(0, 0, 800, 600));
    EXPECT_EQ(screenPosts, 1);
    // This screen is already watched. If it were connected a second time here, the next geometry
    // change would raise the count from 2 to 4 and not to 3.
    emit qGuiApp->screenAdded(screen);
    EXPECT_EQ(screenPosts, 2);
    emit screen->geometryChanged(QRect(0, 0, 1024, 768));  // watched once, not twice
    EXPECT_EQ(screenPosts, 3);
    emit qGuiApp->screenRemoved(screen);
    EXPECT_EQ(screenPosts, 4);
}

TEST_F(SystemServicesTest, NothingIsPostedOnceTheCentreOrTheNotifierIsGone) {
    QScreen* screen = QGuiApplication::primaryScreen();
    {
        ScreenChangeNotifier notifier(center);
    }
    // The notifier's scope has ended, so its connections to the screen must have ended with it.
    emit screen->geometryChanged(QRect(0, 0, 640, 480));
    EXPECT_EQ(screenPosts, 0);

    auto shortLived = std::make_shared<platform::NotificationCenter>();
    ScreenChangeNotifier notifier(shortLived);
    // Drops the only reference the test holds, while the notifier stays connected to the
    // application's signals.
    shortLived.reset();
    emit qGuiApp->screenAdded(screen);  // must not touch the centre that is gone
    EXPECT_EQ(screenPosts, 0);
}

}  // namespace
}  // namespace wakecup::linux_backend
