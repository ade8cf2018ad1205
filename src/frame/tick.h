// The 55 ms script tick and the per-tick steps of the interpreter states.
#pragma once

#include <cstdint>

#include "script/machine.h"

namespace frame {

inline constexpr std::uint32_t kTickMs = 55;

// Runs the work of one script-timer tick.
void TimerTick();
// The engine's per-tick work before a slice; false when an event call failed and the
// program is stopping.
bool PreSliceStep();

// The timed wait of state 4: the clock value at which it ends.
void SetWaitDeadline(std::uint32_t clock);
std::uint32_t WaitDeadline();
// The release wait of states 13 and 14 keeps one bit of history; pushers clear it.
void ClearReleaseHistory();
// What follows a modal dialog once it is closed and its state popped: waits (busy, ten
// seconds at most) until the confirm mouse button is up, clears the release-wait history,
// drops the clicks and keys still pending (platform::DiscardPendingInput) and pushes the
// release wait, so nothing that closed the dialog reaches the script.
void SettleAfterDialog();
// Busy wait: keeps presenting and pumping input until the clock reaches `target`.
void BusyWaitUntil(std::uint32_t target);

// Puts the tick state back (tests).
void ResetTick();

namespace cmd {
script::Flow _wait();
script::Flow _wait_clock();
script::Flow _wait_clock_busy();
}  // namespace cmd

}  // namespace frame
