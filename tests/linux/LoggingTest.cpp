#include "platform/linux/Logging.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/linux/JsonFileDefaults.h"
#include "support/ScratchDirectory.h"

namespace wakecup::linux_backend {
namespace {

namespace fs = std::filesystem;

struct Logged {
    QtMsgType type;
    QString category;
    QString text;
};

// Collects every message while it lives, and resets the rules it was given on the way out.
class LogCapture {
  public:
    LogCapture() {
        captured_ = &messages_;
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                captured_->push_back({type, QString::fromUtf8(context.category), text});
            });
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        captured_ = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Logged>& messages() const { return messages_; }

  private:
    static inline std::vector<Logged>* captured_ = nullptr;
    std::vector<Logged> messages_;
    QtMessageHandler previous_ = nullptr;
};

class LinuxLoggingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") ||
            qEnvironmentVariableIsSet("QT_LOGGING_CONF")) {
            GTEST_SKIP() << "logging rules come from the environment";
        }
        ASSERT_FALSE(scratch_.path().empty());
        // A regular file where the settings directory should be: no write can succeed.
        std::ofstream(scratch_.path() / "wakecup") << "not a directory";
    }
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
    LogCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("wakecup.linux.*.debug=true"));
    JsonFileDefaults defaults(unwritable());
    defaults.set("ModeAvailable.keepAwake", true);

    ASSERT_EQ(capture.messages().size(), 1u);
    const auto& message = capture.messages().front();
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
    LogCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("wakecup.linux.*.debug=true"));
    JsonFileDefaults defaults(scratch_.path() / "writable" / "defaults.json");
    defaults.set("ModeAvailable.keepAwake", true);
    EXPECT_TRUE(capture.messages().empty());
}

}  // namespace
}  // namespace wakecup::linux_backend
