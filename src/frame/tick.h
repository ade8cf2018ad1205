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
