// SPDX-License-Identifier: MIT
#include "platform/linux/x11/X11DisplayPower.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace wakecup::x11 {
namespace {

// Xlib's default handler ends the process on any protocol error; record errors instead.
int recordedErrors = 0;
int recordError(Display*, XErrorEvent*) {
    ++recordedErrors;
    return 0;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

}  // namespace

namespace {

using DisplayPointer = std::unique_ptr<Display, DisplayCloser>;

// Returns null when the display cannot be opened, lacks the extension or is not capable of DPMS; a
// display already opened is closed by its deleter.
DisplayPointer openDpmsDisplay() {
    DisplayPointer display(XOpenDisplay(nullptr));
    int eventBase = 0;
    int errorBase = 0;
    if (!display || !DPMSQueryExtension(display.get(), &eventBase, &errorBase) ||
        !DPMSCapable(display.get())) {
        return nullptr;
    }
    return display;
}

// Runs `requests` with protocol errors recorded; true when the server took them all.
template <typename Requests>
bool withoutErrors(Display* display, Requests requests) {
    // The counter and Xlib's error handler are process-wide, so calls must be neither nested nor
    // overlapping.
    recordedErrors = 0;
    auto* previous = XSetErrorHandler(recordError);
    requests();
    // Requests are buffered and errors come back later; the sync makes the server handle them all
    // while recordError is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    return recordedErrors == 0;
}

}  // namespace

bool setDisplayPower(bool on) {
    if (!on) {
        // Both slept results count as success; a caller that must switch DPMS off again has to
        // call sleepDisplays() itself to learn of it.
        return sleepDisplays() != SleepResult::failed;
    }
    auto display = openDpmsDisplay();
    if (!display) {
        return false;
    }
    return withoutErrors(display.get(), [&] {
        CARD16 level = 0;
        BOOL enabled = False;
        DPMSInfo(display.get(), &level, &enabled);
        // Forcing a level while DPMS is off is a protocol error and would make the whole call
        // report failure; the screen saver reset is sent either way.
        if (enabled) {
            DPMSForceLevel(display.get(), DPMSModeOn);
        }
        XForceScreenSaver(display.get(), ScreenSaverReset);
    });
}

SleepResult sleepDisplays() {
    auto display = openDpmsDisplay();
    if (!display) {
        return SleepResult::failed;
    }
    CARD16 level = 0;
    BOOL enabled = False;
    bool switchedOn = false;
    const bool ok = withoutErrors(display.get(), [&] {
        DPMSInfo(display.get(), &level, &enabled);
        // Forcing a level needs DPMS on, as `xset dpms force off` does.
        if (!enabled) {
            DPMSEnable(display.get());
            switchedOn = true;
        }
        DPMSForceLevel(display.get(), DPMSModeOff);
    });
    if (!ok) {
        // A failed attempt must not leave DPMS on when it was off before, so undo it.
        if (switchedOn) {
            withoutErrors(display.get(), [&] { DPMSDisable(display.get()); });
        }
        return SleepResult::failed;
    }
    return switchedOn ? SleepResult::sleptWithDpmsSwitchedOn : SleepResult::slept;
}

void restoreDpmsOffOnceAwake() {
    auto display = openDpmsDisplay();
    if (!display) {
        return;
    }
    // The session ending closes the display; leave quietly then.
    XSetIOErrorHandler([](Display*) -> int { std::_Exit(0); });
    while (true) {
        CARD16 level = 0;
        BOOL enabled = False;
        if (!DPMSInfo(display.get(), &level, &enabled) || !enabled) {
            return;  // someone switched it off already
        }
        // Standby and suspend keep the loop waiting as off does; DPMSModeOn ends it.
        if (level == DPMSModeOn) {
            withoutErrors(display.get(), [&] { DPMSDisable(display.get()); });
            return;
        }
        // Polls about four times a second, so DPMS goes off within about a quarter second of
        // waking.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

}  // namespace wakecup::x11
