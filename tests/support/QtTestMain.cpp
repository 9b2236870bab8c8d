// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <memory>

namespace {

// The widgets need an application, and the D-Bus pieces a session bus of their own so the tests
// never talk to the user's: both are made only when tests run, not when they are listed.
class QtTestEnvironment final : public ::testing::Environment {
  public:
    QtTestEnvironment(int& argc, char** argv) : argc_(argc), argv_(argv) {}

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        startPrivateBus();
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }

    void TearDown() override {
        application_.reset();
        if (busPid_ > 0) {
            ::kill(busPid_, SIGTERM);
        }
    }

  private:
    void startPrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wakecup-test-bus");
            return;
        }
        QProcess process;
        process.start(daemon,
                      {QStringLiteral("--session"), QStringLiteral("--fork"),
                       QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
        process.waitForFinished(10000);
        const auto lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
        if (lines.size() >= 2) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", lines[0].trimmed().toUtf8());
            busPid_ = lines[1].trimmed().toInt();
        }
    }

    int& argc_;
    char** argv_;
    std::unique_ptr<QApplication> application_;
    pid_t busPid_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new QtTestEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}
