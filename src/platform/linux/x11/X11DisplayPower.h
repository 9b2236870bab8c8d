// SPDX-License-Identifier: MIT
#pragma once

namespace wakecup::x11 {

// Turns the monitors of the X display named by $DISPLAY on (also resetting the screen saver, as
// user input would) or off, through the DPMS extension. False when there is no X display, it has
// no DPMS, or the server refused.
bool setDisplayPower(bool on);

enum class SleepResult { failed, slept, sleptWithDpmsSwitchedOn };
// Turns the monitors off like setDisplayPower(false) and tells whether DPMS, off until now, had
// to be switched on for it: then it is the caller's to give back with restoreDpmsOffOnceAwake().
SleepResult sleepDisplays();
// Waits until the monitors are on again (any input, or setDisplayPower(true)), then switches DPMS
// off again, as the user had it. Returns early when the display goes away.
void restoreDpmsOffOnceAwake();

}  // namespace wakecup::x11
