#pragma once

namespace wakecup::x11 {

// Turns the monitors of the X display named by $DISPLAY on (also resetting the screen saver, as
// user input would) or off, through the DPMS extension. False when there is no X display, it has
// no DPMS, or the server refused.
bool setDisplayPower(bool on);

}  // namespace wakecup::x11
