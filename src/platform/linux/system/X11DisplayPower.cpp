#include "platform/linux/system/X11DisplayPower.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <memory>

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

bool setDisplayPower(bool on) {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        return false;
    }
    int eventBase = 0;
    int errorBase = 0;
    if (!DPMSQueryExtension(display.get(), &eventBase, &errorBase) || !DPMSCapable(display.get())) {
        return false;
    }
    recordedErrors = 0;
    auto* previous = XSetErrorHandler(recordError);
    CARD16 level = 0;
    BOOL enabled = False;
    DPMSInfo(display.get(), &level, &enabled);
    if (on) {
        if (enabled) {
            DPMSForceLevel(display.get(), DPMSModeOn);
        }
        XForceScreenSaver(display.get(), ScreenSaverReset);
    } else {
        // Forcing a level needs DPMS on, as `xset dpms force off` does.
        if (!enabled) {
            DPMSEnable(display.get());
        }
        DPMSForceLevel(display.get(), DPMSModeOff);
    }
    XSync(display.get(), False);
    XSetErrorHandler(previous);
    return recordedErrors == 0;
}

}  // namespace wakecup::x11
