// SPDX-License-Identifier: MIT
#include "platform/linux/Logging.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>
#include <filesystem>
#include <fstream>

#include "platform/linux/JsonFileDefaults.h"
#include "support/LogCapture.h"
#include "support/ScratchDirectory.h"

namespace wakecup::linux_backend {
namespace {

namespace fs = std::filesystem;

using wakecup::testing::LogCapture;

// Checks that the Linux backend's debug categories are silent by default and speak once a rule
// switches them on. Each test points a JsonFileDefaults at a path under a scratch directory, calls
// set and reads what a LogCapture collected. The fixture puts a regular file where a directory is
// needed, so the file system itself produces the write failure.
const QString kAllOn = QStringLiteral("wakecup.linux.*.debug=true");

class LinuxLoggingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Either variable could switch the categories from outside, and the default-off checks
        // would then depend on the shell that runs the tests.
        if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") ||
            qEnvironmentVariableIsSet("QT_LOGGING_CONF")) {
            GTEST_SKIP() << "logging rules come from the environment";
        }
        ASSERT_FALSE(scratch_.path().empty());
        // A regular file where the settings directory should be: no write can succeed.
        std::ofstream(scratch_.path() / "wakecup") << "not a directory";
    }
    // The parent of this path is the regular file made in SetUp, so opening or creating it fails
    // with ENOTDIR, the error whose text the failure test looks for.
    fs::path unwritable() const { return scratch_.path() / "wakecup" / "defaults.json"; }

    wakecup::testing::ScratchDirectory scratch_{"logging"};
};

TEST_F(LinuxLoggingTest, TheCategoriesAreOffByDefault) {
    for (const auto* category : {&lcDBus(), &lcSettings(), &lcTray()}) {
        EXPECT_FALSE(category->isDebugEnabled()) << category->categoryName();
        EXPECT_TRUE(QString::fromUtf8(category->categoryName()).startsWith("wakecup.linux."));
    }
    LogCapture capture;
    JsonFileDefaults defaults(unwritable());
    defaults.set("ModeAvailable.keepAwake", true);
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(LinuxLoggingTest, ASettingsWriteFailureIsLoggedOnceSwitchedOn) {
    // The rule has to be active before set runs, since a disabled category drops its message for
    // good.
    LogCapture capture(kAllOn);
    JsonFileDefaults defaults(unwritable());
    defaults.set("ModeAvailable.keepAwake", true);

    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& message = messages.front();
    EXPECT_EQ(message.type, QtDebugMsg);
    EXPECT_EQ(message.category, QStringLiteral("wakecup.linux.settings"));
    EXPECT_TRUE(message.text.contains(QString::fromStdString(unwritable().string())))
        << message.text.toStdString();
    EXPECT_TRUE(message.text.contains(QStringLiteral("Not a directory")))
        << message.text.toStdString();
    // The value is still there for this run.
    EXPECT_EQ(defaults.boolValue("ModeAvailable.keepAwake"), true);
}

TEST_F(LinuxLoggingTest, ASuccessfulWriteLogsNothing) {
    LogCapture capture(kAllOn);
    JsonFileDefaults defaults(scratch_.path() / "writable" / "defaults.json");
    defaults.set("ModeAvailable.keepAwake", true);
    EXPECT_TRUE(capture.messages().empty());
}

}  // namespace
}  // namespace wakecup::linux_backend
