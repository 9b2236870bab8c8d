// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "wakecup/SleepToggleController.h"

namespace wakecup::linux_backend {

// The running program's control interface on the session bus, beside the single-instance object
// under the same well-known name. Every request goes through the controller's own steps (the
// closed-lid warning, consent, rule install, thermal refusal); a refused request answers with an
// error that names the reason, never with success. Requests run one at a time, in order: one that
// waits on an alert holds back the next.
class ControlInterface final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.wakecup.Control")
    // "off", "keepAwake" or "keepAwakeClosedLid".
    Q_PROPERTY(QString Mode READ mode)
    // End of a timed keep-awake in seconds since the epoch; 0 when there is none.
    Q_PROPERTY(qlonglong Deadline READ deadline)
    // Whole seconds until the deadline; 0 when there is none.
    Q_PROPERTY(qlonglong TimeLeft READ timeLeft)
    // A hold keeps the computer awake: no deadline is in force until the last one ends.
    Q_PROPERTY(bool Held READ held)
    // Lid-close sleep is really prevented now, not merely asked for.
    Q_PROPERTY(bool LidSleepPrevented READ lidSleepPrevented)
    Q_PROPERTY(QString ToolTip READ toolTip)

  public:
    static constexpr const char* kObjectPath = "/io/github/wakecup/Control";
    static constexpr const char* kInterface = "io.github.wakecup.Control";
    static constexpr const char* kErrorPrefix = "io.github.wakecup.Error.";
    // The longest duration accepted, so a deadline stays far from any overflow.
    static constexpr qlonglong kMaxSeconds = 366LL * 24 * 3600;

    // Registers on `bus` and follows the controller's refreshes. Null when the path is taken.
    // `now` is the controller's clock.
    static std::unique_ptr<ControlInterface> attach(
        QDBusConnection bus, std::shared_ptr<SleepToggleController> controller,
        std::function<platform::Date()> now = platform::systemNow);
    ~ControlInterface() override;

    QString mode() const;
    qlonglong deadline() const;
    qlonglong timeLeft() const;
    bool held() const;
    bool lidSleepPrevented() const;
    QString toolTip() const;

    // Mode names as the interface spells them.
    static QString modeName(SleepState::Mode mode);
    static std::optional<SleepState::Mode> modeFromName(const QString& name);

  public Q_SLOTS:
    // Each answers with the mode in force afterwards.
    QString SetMode(const QString& mode);
    // Keeps awake (Keep Awake when off) until `seconds` from now.
    QString KeepAwakeFor(qlonglong seconds);
    // Keeps awake (Keep Awake when off) with no deadline.
    QString KeepAwakeIndefinitely();
    // Moves to the next available mode, as a click on the cup does.
    QString Cycle();
    // Keeps awake until EndHold or until the caller leaves the bus, whatever is asked meanwhile;
    // when the last hold ends, the last mode asked for (and its timer, if it has not run out)
    // takes effect.
    uint BeginHold();
    QString EndHold(uint hold);

  private:
    enum class Kind { setMode, keepAwakeFor, indefinitely, cycle, beginHold, endHold, dropSender };
    struct Request {
        Kind kind;
        QDBusMessage message;  // empty for requests of our own
        SleepState::Mode mode = SleepState::Mode::off;
        qlonglong seconds = 0;
        uint hold = 0;
        QString sender;
    };
    struct Snapshot {
        QString mode;
        qlonglong deadline = 0;
        bool held = false;
        bool lidSleepPrevented = false;
        QString toolTip;
        bool operator==(const Snapshot&) const = default;
    };
    struct Hold {
        SleepToggleController::HoldId taken;
        QString sender;
    };

    ControlInterface(QDBusConnection bus, std::shared_ptr<SleepToggleController> controller,
                     std::function<platform::Date()> now);

    void enqueue(Request request);
    void runNext();
    void run(Request& request);
    // Turns keep-awake on when it is off; false (and the error sent) when that was refused.
    bool ensureOn(const Request& request);
    // Answers at once, or once a pending lid-sleep command has settled.
    void answerMode(const Request& request, std::optional<SleepState::Mode> asked);
    void answerError(const QDBusMessage& message, const QString& name, const QString& text);
    void answerRefusal(const QDBusMessage& message, ModeRefusal refusal);
    void callerLeft(const QString& sender);
    void releaseHolds(const QString& sender, std::optional<uint> hold);
    std::optional<platform::Date> deadlineInForce() const;
    void stateChanged();
    Snapshot snapshot() const;

    QDBusConnection bus_;
    std::shared_ptr<SleepToggleController> controller_;
    std::function<platform::Date()> now_;
    std::deque<Request> queue_;
    bool running_ = false;
    // Replies to closed-lid requests, sent once the prevent command has completed.
    std::vector<QDBusMessage> awaitingLidSleep_;
    std::map<uint, Hold> holds_;
    uint nextHold_ = 1;
    QDBusServiceWatcher watcher_;
    Snapshot last_;
};

}  // namespace wakecup::linux_backend
