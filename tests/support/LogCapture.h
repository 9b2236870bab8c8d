// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <mutex>
#include <vector>

namespace wakecup::testing {

struct LoggedMessage {
    QtMsgType type;
    QString category;
    QString text;
};

// Collects every Qt log message while it lives (one at a time), with the logging rules it is
// given; the rules are reset on the way out.
class LogCapture {
  public:
    explicit LogCapture(const QString& rules = QString()) {
        {
            const std::lock_guard lock(mutex_);
            captured_ = &messages_;
        }
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                const std::lock_guard lock(mutex_);
                if (captured_ != nullptr) {
                    captured_->push_back({type, QString::fromUtf8(context.category), text});
                }
            });
        if (!rules.isEmpty()) {
            QLoggingCategory::setFilterRules(rules);
        }
    }
    ~LogCapture() {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous_);
        const std::lock_guard lock(mutex_);
        captured_ = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LoggedMessage> messages() const {
        const std::lock_guard lock(mutex_);
        return messages_;
    }
    // The messages of one category.
    std::vector<LoggedMessage> messages(const QString& category) const {
        std::vector<LoggedMessage> result;
        for (auto& message : messages()) {
            if (message.category == category) {
                result.push_back(std::move(message));
            }
        }
        return result;
    }

  private:
    static inline std::mutex mutex_;
    static inline std::vector<LoggedMessage>* captured_ = nullptr;
    std::vector<LoggedMessage> messages_;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace wakecup::testing
