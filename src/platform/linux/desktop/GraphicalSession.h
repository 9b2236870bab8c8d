// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wakecup::linux_backend {

// Why the program cannot show anything here, or nothing when a graphical session may be
// reachable: neither DISPLAY nor WAYLAND_DISPLAY set, a Wayland compositor that does not answer,
// or a Wayland-only session without the toolkit's Wayland support. Whether an X display answers
// shows when the toolkit connects (see main).
std::optional<std::string> graphicalSessionProblem();

// The toolkit's platform for this session, unless the person chose one (QT_QPA_PLATFORM): Wayland
// where only a compositor is named (the toolkit would try X11 and abort). Empty: leave the
// toolkit's own choice.
std::string platformPluginFor(const char* display, const char* waylandDisplay,
                              const char* chosenPlatform);

// Sets QT_QPA_PLATFORM to platformPluginFor() of the environment when that is not empty.
void choosePlatformPlugin();

// The interface names of the globals the Wayland compositor on socket `name` (as WAYLAND_DISPLAY
// names it) offers, in the order it announced them; nothing when it does not answer in time.
std::optional<std::vector<std::string>> waylandGlobals(const std::string& name,
                                                       int timeoutMs = 1000);

// Who draws the frames of this process's windows on Wayland.
enum class WindowFrames {
    // Not a Wayland session, a compositor that did not answer, or the person turned the
    // toolkit's frames off: nothing to decide here.
    undecided,
    // The compositor (it offers xdg-decoration); the toolkit's frames are turned off.
    compositor,
    // The toolkit: Qt 6 loads the whole GL stack at the first window to draw them, and that stays
    // mapped for the rest of the run (tens of MB for one alert).
    toolkit,
};

// Where the Wayland compositor frames windows itself, the toolkit's own frames are turned off for
// this process (QT_WAYLAND_DISABLE_WINDOWDECORATION=1, unless the person set it). Call before the
// QApplication is made.
WindowFrames leaveWindowFramesToCompositor();

// After leaveWindowFramesToCompositor() set the variable: has the toolkit read it, then removes
// it again, so that programs started from here get the session's own setting. Needs the
// QApplication.
void settleWindowFrameChoice();

}  // namespace wakecup::linux_backend
