// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>

#include "ModalDriver.h"
#include "RecordingTarget.h"
#include "platform/HostedView.h"
#include "platform/linux/desktop/TrayStatusBar.h"
#include "wakecup/Selectors.h"

namespace wakecup::linux_backend {
namespace {

using testing::RecordingHandler;
using testing::RecordingTarget;

// A picture that moves for a given number of frames, then rests.
class CountingView final : public platform::HostedView {
  public:
    // Adds nothing to the list but the requested size; the call is counted and the size kept for
    // the tests to read.
    platform::DrawList render(platform::Size size, platform::Date,
                              const platform::Appearance&) override {
        ++renders;
        lastSize = size;
        platform::DrawList list;
        list.size = size;
        return list;
    }
    bool isAnimating(platform::Date) override {
        // The count goes up before the comparison, so `frames` counts how often this was asked.
        // With animatedFrames at 5, calls one to four answer true and the fifth false, leaving
        // frames at 5; with the default 0 the first call already answers false.
        ++frames;
        return frames < animatedFrames;
    }
    // An empty function passed here clears `changed`, which is how a test can tell that the item
    // has detached itself.
    void setContentChangedHandler(std::function<void()> handler) override {
        changed = std::move(handler);
    }

    int animatedFrames = 0;
    int renders = 0;
    int frames = 0;
    platform::Size lastSize;
    std::function<void()> changed;
};

// Runs the event loop until `done` holds, for at most ten seconds.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

class DesktopStatusItemTest : public ::testing::Test {
  protected:
    TrayStatusBar bar{TrayRoute::statusNotifier};
    std::unique_ptr<platform::StatusItem> statusItem = bar.addStatusItem();
    // Refers into the object that statusItem owns, so it must not be used once statusItem is
    // reset. The bar is declared first and so outlives the item.
    TrayStatusItem& item = static_cast<TrayStatusItem&>(*statusItem);
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
    std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget>();
};

using Phase = platform::ButtonEvent::Phase;
constexpr platform::ButtonEvent kEvents[] = {
    {platform::MouseButton::primary, Phase::press},
    {platform::MouseButton::secondary, Phase::press},
    {platform::MouseButton::primary, Phase::release},
    {platform::MouseButton::secondary, Phase::release},
};

TEST_F(DesktopStatusItemTest, DeliversEveryButtonEventToTheHandlerInOrder) {
    ASSERT_EQ(item.button(), &item);
    item.setHandler(handler);
    for (const auto event : kEvents) {
        item.deliver(event);
    }
    EXPECT_EQ(handler->events, std::vector(std::begin(kEvents), std::end(kEvents)));
}

TEST_F(DesktopStatusItemTest, AGoneHandlerReceivesNothingAndGivesAnEmptyMenu) {
    handler->menu.items.push_back(platform::MenuItem{.title = "Quit wakecup"});
    item.setHandler(handler);
    EXPECT_EQ(item.currentMenu().items.size(), 1U);
    // This was the last strong reference the test held. The menu going from one entry to none
    // shows that the item does not keep the handler alive.
    handler.reset();
    item.deliver(kEvents[0]);  // must not crash
    EXPECT_TRUE(item.currentMenu().items.empty());
}

TEST_F(DesktopStatusItemTest, ShowMenuReturnsOnlyWhenTheMenuHasClosedWithTheChoiceSent) {
    platform::Menu menu;
    auto quit = platform::MenuItem{.title = "Quit wakecup", .action = selectors::kQuit};
    quit.target = target;
    menu.items.push_back(quit);

    bool wasOpen = false;
    // Must be arranged before showMenu, which blocks until the menu closes; the callback runs
    // while it is open and ends it by pressing Return on the first action.
    testing::whenOpened(testing::activePopup, [&](QWidget* popup) {
        wasOpen = true;
        EXPECT_TRUE(target->received.empty());
        auto* qmenu = static_cast<QMenu*>(popup);
        qmenu->setActiveAction(qmenu->actions().front());
        testing::pressKey(qmenu, Qt::Key_Return);
    });
    item.showMenu(menu);
    EXPECT_TRUE(wasOpen);
    // No events are processed between showMenu and this check, so the action must have reached the
    // target before the call returned.
    ASSERT_EQ(target->received.size(), 1U);
    EXPECT_EQ(target->received[0].selector, selectors::kQuit);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(DesktopStatusItemTest, DrawsFramesOnlyWhileTheHostedViewAnimates) {
    auto view = std::make_shared<CountingView>();
    view->animatedFrames = 5;
    item.addHostedView(view, {26, 26});
    ASSERT_TRUE(runUntil([&] { return view->frames >= 5 && !item.isAnimating(); }));
    EXPECT_EQ(view->frames, 5);
    // A frame is drawn at the hosting size unless the tray asks for another box.
    item.renderFrame(QSizeF(), 1);
    EXPECT_EQ(view->lastSize.width, 26);
    EXPECT_EQ(view->lastSize.height, 26);

    // A resting picture costs nothing until its content changes.
    QApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(view->frames, 5);
    ASSERT_TRUE(view->changed);
    view->changed();
    view->changed();  // changes within one frame make one frame
    // The sixth question is answered false, since 6 < 5 does not hold, so the picture rests again
    // after this single frame. The further event processing would reveal a second one.
    ASSERT_TRUE(runUntil([&] { return view->frames >= 6; }));
    QApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(view->frames, 6);
    EXPECT_FALSE(item.isAnimating());
}

TEST_F(DesktopStatusItemTest, ContentChangesDoNotDrawFromInsideTheCall) {
    auto view = std::make_shared<CountingView>();
    item.addHostedView(view, {26, 26});
    runUntil([&] { return view->frames >= 1; });
    // The event loop does not run between this copy and the check, so any rise in the count would
    // come from drawing inside changed().
    const int renders = view->renders;
    view->changed();
    EXPECT_EQ(view->renders, renders);
}

TEST_F(DesktopStatusItemTest, ADestroyedItemLetsGoOfTheView) {
    auto view = std::make_shared<CountingView>();
    item.addHostedView(view, {26, 26});
    ASSERT_TRUE(view->changed);
    // The test still holds the view, so it outlives the item; a handler left in it could call into
    // the destroyed item.
    statusItem.reset();
    EXPECT_FALSE(view->changed);
}

TEST_F(DesktopStatusItemTest, ThePersonsIconColourWinsOverWhatTheDesktopSays) {
    // With no tray, the desktop decides: the offscreen palette is light.
    const auto automatic = item.appearance().scheme;
    // The scheme names the background the icon is meant for: a light icon gives the dark scheme
    // and a primary red of 1.0, a dark icon the light scheme and 0.0.
    bar.iconColour()->set(IconColour::light);
    EXPECT_EQ(item.appearance().scheme, platform::ColorScheme::dark);  // a light cup
    EXPECT_EQ(item.appearance().primary.red, 1.0);
    bar.iconColour()->set(IconColour::dark);
    EXPECT_EQ(item.appearance().scheme, platform::ColorScheme::light);
    EXPECT_EQ(item.appearance().primary.red, 0.0);
    bar.iconColour()->set(IconColour::automatic);
    EXPECT_EQ(item.appearance().scheme, automatic);
}

}  // namespace
}  // namespace wakecup::linux_backend
