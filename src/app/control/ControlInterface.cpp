// SPDX-License-Identifier: MIT
#include "app/control/ControlInterface.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

#include "platform/Menu.h"

namespace wakecup::linux_backend {

using Mode = SleepState::Mode;

namespace {

// Offers the sleep controller on the session bus as methods and properties. A method checks its
// arguments, queues a request and leaves the reply open; runNext takes requests one at a time from
// the event loop, run() applies each to the controller, and the answer functions send the reply.
// Holds are stored with the bus name of their caller, and a service watcher drops them when that
// caller leaves. The controller's refresh callback leads to stateChanged, which settles replies
// that wait for the lid command and announces changed properties. Queue, holds and waiting replies
// are shared by these steps without locks, so they rely on running in one thread.
const char* const kPropertiesInterface = "org.freedesktop.DBus.Properties";
// How often runNext looks again whether an open alert has been answered.
constexpr int kModalRetryMs = 200;

QString errorName(const char* reason) {
    return QString::fromLatin1(ControlInterface::kErrorPrefix) + QString::fromLatin1(reason);
}

}  // namespace

// Gives null when the bus is not connected, an argument is missing or the object path cannot be
// registered; otherwise the object is on the bus for as long as the caller keeps it.
std::unique_ptr<ControlInterface> ControlInterface::attach(
    QDBusConnection bus, std::shared_ptr<SleepToggleController> controller,
    std::function<platform::Date()> now) {
    if (!bus.isConnected() || !controller || !now) {
        return nullptr;
    }
    std::unique_ptr<ControlInterface> control(
        new ControlInterface(bus, std::move(controller), std::move(now)));
    // Every public slot becomes a bus method and every property readable from outside, so adding
    // one to the class extends the bus interface.
    if (!bus.registerObject(
            QString::fromLatin1(kObjectPath), control.get(),
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)) {
        return nullptr;
    }
    return control;
}

ControlInterface::ControlInterface(QDBusConnection bus,
                                   std::shared_ptr<SleepToggleController> controller,
                                   std::function<platform::Date()> now)
    : bus_(std::move(bus)), controller_(std::move(controller)), now_(std::move(now)) {
    watcher_.setConnection(bus_);
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString& sender) { callerLeft(sender); });
    // Taken before the callback is set, so that the first refresh is compared with the real state
    // and not with an empty snapshot.
    last_ = snapshot();
    controller_->setOnRefresh([this] { stateChanged(); });
}

// The callback captures this object, while the controller is shared and may live on, so it is
// cleared first.
ControlInterface::~ControlInterface() {
    controller_->setOnRefresh(nullptr);
    if (bus_.isConnected()) {
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
    }
}

QString ControlInterface::modeName(Mode mode) {
    switch (mode) {
        case Mode::off:
            return QStringLiteral("off");
        case Mode::keepAwake:
            return QStringLiteral("keepAwake");
        case Mode::keepAwakeClosedLid:
            return QStringLiteral("keepAwakeClosedLid");
    }
    return QStringLiteral("off");
}

// Searches through modeName, so the spelling of each name stands in one place. Case counts, and an
// unknown name gives nothing.
std::optional<Mode> ControlInterface::modeFromName(const QString& name) {
    for (const Mode mode : {Mode::off, Mode::keepAwake, Mode::keepAwakeClosedLid}) {
        if (name == modeName(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

// -- properties ----------------------------------------------------------------------------------

QString ControlInterface::mode() const {
    return modeName(controller_->stateInForce().mode);
}

std::optional<platform::Date> ControlInterface::deadlineInForce() const {
    const auto& until = controller_->keepAwakeUntil();
    // A hold ends at no set time. A deadline that has passed while the mode is still on (its end
    // waits behind an alert) still stands, with no time left.
    if (!until || controller_->isHeld() || !controller_->stateInForce().isKeepingAwake()) {
        return std::nullopt;
    }
    return until;
}

qlonglong ControlInterface::deadline() const {
    const auto until = deadlineInForce();
    // Rounded to whole seconds, with 0 standing for no deadline.
    return until ? std::llround(until->time_since_epoch().count()) : 0;
}

qlonglong ControlInterface::timeLeft() const {
    const auto until = deadlineInForce();
    // Rounded up, so 0.2 seconds left reads as 1 and 0 appears only once the time is over; a
    // deadline 3 seconds past is raised from -3 to 0.
    return until ? std::max<qlonglong>(0,
                                       static_cast<qlonglong>(std::ceil((*until - now_()).count())))
                 : 0;
}

bool ControlInterface::held() const {
    return controller_->isHeld();
}

bool ControlInterface::lidSleepPrevented() const {
    return controller_->stateInForce().lidSleepActive();
}

QString ControlInterface::toolTip() const {
    return QString::fromStdString(statusItemToolTip(
        controller_->stateInForce(), controller_->lidSleepCommandInFlight(),
        controller_->keepAwakeUntil(), now_(), controller_->wording(), controller_->isHeld()));
}

// What stateChanged compares to find changes. The time left is not part of it, because it moves
// with the clock and would count as a change by itself.
ControlInterface::Snapshot ControlInterface::snapshot() const {
    return {mode(), deadline(), held(), lidSleepPrevented(), toolTip()};
}

// -- methods -------------------------------------------------------------------------------------

QString ControlInterface::SetMode(const QString& name) {
    // A wrong name is answered at once and never reaches the queue. For a valid one the returned
    // string is ignored, and run() sends the real answer later.
    const auto asked = modeFromName(name);
    if (!asked) {
        sendErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("unknown mode \"%1\" (off, keepAwake, keepAwakeClosedLid)").arg(name));
        return {};
    }
    enqueue({Kind::setMode, message(), *asked, 0, 0, {}});
    return {};
}

QString ControlInterface::KeepAwakeFor(qlonglong seconds) {
    // Both ends are checked here, before the value is turned into a floating-point duration for
    // the controller.
    if (seconds <= 0 || seconds > kMaxSeconds) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("a duration from 1 second to 366 days, not %1").arg(seconds));
        return {};
    }
    // Mode::off only fills the field; run() does not read it for this kind.
    enqueue({Kind::keepAwakeFor, message(), Mode::off, seconds, 0, {}});
    return {};
}

QString ControlInterface::KeepAwakeIndefinitely() {
    enqueue({Kind::indefinitely, message(), Mode::off, 0, 0, {}});
    return {};
}

QString ControlInterface::Cycle() {
    enqueue({Kind::cycle, message(), Mode::off, 0, 0, {}});
    return {};
}

// The 0 is not a hold number: the reply is delayed, and run() sends the number once the hold is
// taken. The sender is stored because it owns the hold.
uint ControlInterface::BeginHold() {
    enqueue({Kind::beginHold, message(), Mode::off, 0, 0, message().service()});
    return 0;
}

QString ControlInterface::EndHold(uint hold) {
    enqueue({Kind::endHold, message(), Mode::off, 0, hold, message().service()});
    return {};
}

// -- running requests ----------------------------------------------------------------------------

void ControlInterface::enqueue(Request request) {
    // False for the request that callerLeft queues itself, which has no caller to answer or watch.
    if (calledFromDBus()) {
        setDelayedReply(true);
        // A caller that leaves before its turn (gave up, killed) gets nothing done.
        watcher_.addWatchedService(message().service());
    }
    queue_.push_back(std::move(request));
    // running_ is true from here until runNext finds the queue empty, so there is one chain of
    // timers at a time. Starting it through a timer lets the slot return before the controller is
    // touched.
    if (!running_) {
        running_ = true;
        QTimer::singleShot(0, this, [this] { runNext(); });
    }
}

void ControlInterface::runNext() {
    if (queue_.empty()) {
        running_ = false;
        return;
    }
    // The cast fails in a program without widgets, and then only the controller is asked. While
    // waiting, the request stays at the front, so the order is kept.
    if (const auto* widgets = qobject_cast<QApplication*>(QCoreApplication::instance());
        controller_->isWaitingForAnswer() ||
        (widgets != nullptr && QApplication::activeModalWidget() != nullptr)) {
        // An alert or the administrator prompt opened from the tray is waiting for its answer,
        // with the controller in the middle of a change: the request runs once it is answered.
        QTimer::singleShot(kModalRetryMs, this, [this] { runNext(); });
        return;
    }
    // Moved out before it runs: in a nested event loop callerLeft may erase from the queue and new
    // requests may be added, which would leave a reference to the front dangling.
    Request request = std::move(queue_.front());
    queue_.pop_front();
    // An alert may run its own event loop in here; requests that arrive meanwhile wait.
    run(request);
    // Goes on through the event loop instead of calling itself, so a long queue neither deepens
    // the stack nor blocks other events.
    QTimer::singleShot(0, this, [this] { runNext(); });
}

// Turns on the plain mode if nothing is on. A closed-lid mode already in force is kept, so setting
// a time does not weaken it. A refusal is answered here, and the caller just returns.
bool ControlInterface::ensureOn(const Request& request) {
    if (controller_->state().isKeepingAwake()) {
        return true;
    }
    if (const auto refusal = controller_->setMode(Mode::keepAwake)) {
        answerRefusal(request.message, *refusal);
        return false;
    }
    return controller_->state().isKeepingAwake();
}

void ControlInterface::run(Request& request) {
    switch (request.kind) {
        case Kind::setMode:
            if (const auto refusal = controller_->setMode(request.mode)) {
                answerRefusal(request.message, *refusal);
                return;
            }
            answerMode(request, request.mode);
            return;
        case Kind::cycle:
            if (const auto refusal = controller_->cycleMode()) {
                answerRefusal(request.message, *refusal);
                return;
            }
            // No mode was asked for by name, so whichever one the controller moved to is a valid
            // answer.
            answerMode(request, std::nullopt);
            return;
        case Kind::keepAwakeFor: {
            if (!ensureOn(request)) {
                return;
            }
            controller_->keepAwakeFor(platform::Seconds(static_cast<double>(request.seconds)));
            answerMode(request, std::nullopt);
            return;
        }
        case Kind::indefinitely:
            if (!ensureOn(request)) {
                return;
            }
            controller_->keepAwakeIndefinitely();
            answerMode(request, std::nullopt);
            return;
        case Kind::beginHold: {
            const auto taken = controller_->beginHold();
            if (const auto* refusal = std::get_if<ModeRefusal>(&taken)) {
                answerRefusal(request.message, *refusal);
                return;
            }
            // Callers get a number of this class's own; holds_ maps it to the controller's hold
            // and to the sender.
            const uint hold = nextHold_++;
            holds_[hold] = {std::get<SleepToggleController::HoldId>(taken), request.sender};
            // Watch first, then ask whether the caller is still there. The other way round, a
            // caller leaving between the two steps would go unnoticed and its hold would stay.
            watcher_.addWatchedService(request.sender);
            if (!bus_.interface()->isServiceRegistered(request.sender).value()) {
                // The caller left while the request waited: nothing would ever end the hold.
                releaseHolds(request.sender, hold);
                return;
            }
            bus_.send(request.message.createReply(QVariant::fromValue(hold)));
            return;
        }
        case Kind::endHold: {
            const auto found = holds_.find(request.hold);
            // Only the caller that took a hold may end it.
            if (found == holds_.end() || found->second.sender != request.sender) {
                answerError(request.message, errorName("NoSuchHold"),
                            QStringLiteral("no hold %1 of this caller").arg(request.hold));
                return;
            }
            // Released before the answer, so that the reply names the mode that remains without
            // the hold.
            releaseHolds(request.sender, request.hold);
            answerMode(request, std::nullopt);
            return;
        }
        // Queued like the others, so that it does not reach the controller in the middle of a
        // change. There is nobody left to answer.
        case Kind::dropSender:
            releaseHolds(request.sender, std::nullopt);
            return;
    }
}

// For example, a killed "wakecup while" leaves its hold behind: its waiting requests are erased
// here, and one dropSender request is queued to end the hold.
void ControlInterface::callerLeft(const QString& sender) {
    std::erase_if(queue_, [&sender](const Request& request) {
        return request.kind != Kind::dropSender && request.message.service() == sender;
    });
    watcher_.removeWatchedService(sender);
    const bool holds = std::any_of(holds_.begin(), holds_.end(), [&sender](const auto& hold) {
        return hold.second.sender == sender;
    });
    if (holds) {
        enqueue({Kind::dropSender, QDBusMessage(), Mode::off, 0, 0, sender});
    }
}

// Ends one hold of the sender, or all of them when no number is given. A number that belongs to
// another sender matches nothing.
void ControlInterface::releaseHolds(const QString& sender, std::optional<uint> hold) {
    std::vector<SleepToggleController::HoldId> ended;
    bool senderHoldsMore = false;
    for (auto it = holds_.begin(); it != holds_.end();) {
        if (it->second.sender == sender && (!hold || it->first == *hold)) {
            ended.push_back(it->second.taken);
            it = holds_.erase(it);
        } else {
            senderHoldsMore = senderHoldsMore || it->second.sender == sender;
            ++it;
        }
    }
    // The watch must last while the sender has another hold or a request in the queue; otherwise
    // its leaving would not be noticed.
    const bool senderWaits = std::any_of(queue_.begin(), queue_.end(), [&sender](const auto& r) {
        return r.message.service() == sender;
    });
    if (!senderHoldsMore && !senderWaits) {
        watcher_.removeWatchedService(sender);
    }
    // Only after holds_ is up to date, so that whatever the controller sets off in turn no longer
    // finds the ended holds there.
    for (const auto taken : ended) {
        controller_->endHold(taken);
    }
}

// -- answers -------------------------------------------------------------------------------------

void ControlInterface::answerMode(const Request& request, std::optional<Mode> asked) {
    if (request.message.type() != QDBusMessage::MethodCallMessage) {
        return;
    }
    const auto& state = controller_->state();
    // Under a hold an `off` is recorded for when the hold ends: the answer is the mode in force.
    const bool heldOff = asked == Mode::off && controller_->isHeld();
    // Success of the call is not enough: if the closed-lid mode was asked for and the state is
    // keepAwake afterwards, the caller gets an error naming both.
    if (asked && state.mode != *asked && !heldOff) {
        answerError(request.message, errorName("Failed"),
                    QStringLiteral("the mode is %1, not %2").arg(mode(), modeName(*asked)));
        return;
    }
    // Whether the lid is covered is not known yet. The call is set aside, and stateChanged answers
    // it when the command is done.
    if (state.mode == Mode::keepAwakeClosedLid && controller_->lidSleepCommandInFlight()) {
        awaitingLidSleep_.push_back(request.message);
        return;
    }
    if (state.mode == Mode::keepAwakeClosedLid && !state.lidSleepActive()) {
        answerError(request.message, errorName("LidSleepNotPrevented"),
                    QStringLiteral("lid-close sleep is not prevented"));
        return;
    }
    bus_.send(request.message.createReply(mode()));
}

void ControlInterface::answerError(const QDBusMessage& message, const QString& name,
                                   const QString& text) {
    if (message.type() == QDBusMessage::MethodCallMessage) {
        bus_.send(message.createErrorReply(name, text));
    }
}

// Gives each refusal an error name that programs can test and a text that the command line prints.
// Without a default, the compiler can point out a reason added later.
void ControlInterface::answerRefusal(const QDBusMessage& message, ModeRefusal refusal) {
    switch (refusal) {
        case ModeRefusal::tooHot:
            answerError(message, errorName("TooHot"),
                        QStringLiteral("refused: the computer is too hot for the closed-lid mode"));
            return;
        case ModeRefusal::helperMissing:
            answerError(message, errorName("HelperMissing"),
                        QStringLiteral("refused: the lid helper is not installed"));
            return;
        case ModeRefusal::declined:
            answerError(message, errorName("Declined"),
                        QStringLiteral("refused: the closed-lid warning was cancelled"));
            return;
        case ModeRefusal::installFailed:
            answerError(message, errorName("InstallFailed"),
                        QStringLiteral("refused: lid-close prevention could not be set up"));
            return;
        case ModeRefusal::assertionFailed:
            answerError(message, errorName("AssertionFailed"),
                        QStringLiteral("refused: the system would not keep the computer awake"));
            return;
    }
}

void ControlInterface::stateChanged() {
    const auto& state = controller_->state();
    // The wait is over when the command has finished or the closed-lid mode was left; in the
    // latter case the callers still get their answer.
    if (!awaitingLidSleep_.empty() &&
        !(state.mode == Mode::keepAwakeClosedLid && controller_->lidSleepCommandInFlight())) {
        // Takes the whole list out first, so each call is answered once and a later refresh starts
        // with an empty one.
        const auto waiting = std::exchange(awaitingLidSleep_, {});
        for (const auto& message : waiting) {
            if (state.lidSleepActive()) {
                bus_.send(message.createReply(mode()));
            } else {
                answerError(message, errorName("LidSleepNotPrevented"),
                            QStringLiteral("lid-close sleep could not be prevented; the mode is %1")
                                .arg(mode()));
            }
        }
    }

    const Snapshot now = snapshot();
    // The controller may refresh without a visible difference; listeners then hear nothing.
    if (now == last_) {
        return;
    }
    QVariantMap changed;
    if (now.mode != last_.mode) {
        changed.insert(QStringLiteral("Mode"), now.mode);
    }
    if (now.deadline != last_.deadline) {
        changed.insert(QStringLiteral("Deadline"), now.deadline);
        // Sent along with a new deadline only. Between such changes a listener has to count down
        // itself or ask again.
        changed.insert(QStringLiteral("TimeLeft"), timeLeft());
    }
    if (now.held != last_.held) {
        changed.insert(QStringLiteral("Held"), now.held);
    }
    if (now.lidSleepPrevented != last_.lidSleepPrevented) {
        changed.insert(QStringLiteral("LidSleepPrevented"), now.lidSleepPrevented);
    }
    if (now.toolTip != last_.toolTip) {
        changed.insert(QStringLiteral("ToolTip"), now.toolTip);
    }
    last_ = now;
    // Qt does not announce changes of exported properties by itself, so the standard signal is
    // built by hand: the interface, the changed values, and an empty list of properties that are
    // invalid without a new value.
    auto signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                             QString::fromLatin1(kPropertiesInterface),
                                             QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(kInterface) << changed << QStringList();
    bus_.send(signal);
}

}  // namespace wakecup::linux_backend
