// Message display: the text of _mes laid out in a window's text area and printed a few
// characters per tick, with its waits (time, click, page full) and the click-wait marker.
//
// Control characters of a message (after message-mode expansion):
//   -    new paragraph (back to the area's left edge)     /    new line at the line start
//   _    tab to the next multiple of the tab step          |    the line start := here
//   $.   $O   nothing                                      $BRa=b   variable a := b
//   $Cn=m  style variable 1017 + n := m until the message ends (n 0-6)
//   $Gn  registered character n at the size of "あ"        $H0  wait for an advance
//   $Mn  0 clear, 1 home, 2 clear and home, 3 carriage return, 4 clear and carriage return
//   $Wn  wait n milliseconds                               $x   any other x: x itself
// Numbers are decimal, or Rd / VRd for a variable.
//
// Speed (variable 1023): 0 the whole message at once; 1-7 8 - s characters a tick; s >= 8
// one character every s - 6 ticks.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "script/machine.h"

namespace text {

// The interpreter states this module serves.
inline constexpr std::uint32_t kStatePrinting = base::kMessagePrinting;
inline constexpr std::uint32_t kStateClickWait = base::kClickWait;
inline constexpr std::uint32_t kStateAnyKey = base::kAnyKeyWait;

// Per-tick steps of states 5 and 6 (after the pre-slice step for 5, around it for 6).
void PrintingStateStep();
// State 6: auto-advance, when on, ends the wait with the cause unchanged.
void ClickWaitAutoAdvance();
void ClickWaitBookkeeping();

// Ends the click wait (state 6 is current): cause, pop, marker, page-full clear.
void Advance(std::uint32_t cause);
// A click or Enter/Space release while printing: the rest up to the next wait at once.
void InstantComplete(bool key_release);

void SetAutoAdvance(bool on);
// Whether _mes reports a message that must wait for an advance within its first step (engine
// switch 3, set through the system status library).
void SetOverflowCheck(bool on);
bool AutoAdvance();
std::uint32_t AdvanceCause();

// The program reset of the message display.
void ResetMessagesForRestart();
// Everything back to the start state (tests).
void ResetMessages();

namespace cmd {
script::Flow _mes();                    // 0x009
script::Flow _set_mes_area();           // 0x00A
script::Flow _set_mes_margin();         // 0x00B
script::Flow _set_mes_tab();            // 0x00C
script::Flow _set_mes_indent_char();    // 0x00D
script::Flow _mes_home();               // 0x00E
script::Flow _mes_clear();              // 0x00F
script::Flow _mes_home_clear();         // 0x010
script::Flow _mes_wait();               // 0x011
script::Flow _auto_advance_on();        // 0x012
script::Flow _auto_advance_off();       // 0x013
script::Flow _set_mes_clear_mode();     // 0x05D
script::Flow _set_mes_clear_colour();   // 0x05E
script::Flow _set_mes_backing();        // 0x05F
script::Flow _mes_cr();                 // 0x07C
script::Flow _mes_clear_cr();           // 0x07D
script::Flow _set_wait_mark();          // 0x0BC
script::Flow _set_wait_mark_fill();     // 0x0BD
script::Flow _set_wait_mark_copy();     // 0x0BE
script::Flow _set_wait_mark_pause();    // 0x0BF
script::Flow _clear_wait_mark();        // 0x0C0
script::Flow _set_vertical();           // 0x0CE
script::Flow _get_vertical();           // 0x0CF
script::Flow _get_advance_cause();      // 0x0D7
script::Flow _move_mes_area();          // 0x0D9
script::Flow _mes_flush();              // 0x0E7 0
script::Flow _wait_any_key();           // 0x0E7 6
script::Flow _set_click_complete();     // 0x0E5 22
script::Flow _set_click_lockout();      // 0x0E5 23
}  // namespace cmd

}  // namespace text
