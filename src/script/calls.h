// Script calls: the SocStack, calls of labels, of script files and of library images, argument
// frames, returns, and the script events (menu, timer, input, exit) with their event call.
#pragma once

#include <cstdint>
#include <string_view>

#include "script/machine.h"

namespace script {

inline constexpr int kSocDepth = 8192;
inline constexpr int kLibrarySlots = 1024;

// --- the SocStack ---
int SocDepth();
// Sets the depth (clamped to 0-8192); the entries below it stay as they are.
void SetSocDepth(int depth);
// Pushes a return offset or a data word; on overflow the player is told and the program
// stops (false).
bool SocPush(std::uint32_t value);
bool SocPop(std::uint32_t& value);

// Leaves the current level: its image is freed (only cleared when borrowed), label events
// registered in it are cleared, and the level below becomes current.
void LeaveLevel();

// --- script events ---
enum class ScriptEvent : std::uint8_t { Menu, Timer, Input, Exit };

// A label registration holds an offset in the image running at registration time; a file
// registration the expanded name of a script file (at most 259 bytes).
void RegisterEventLabel(ScriptEvent event, std::uint32_t offset);
void RegisterEventFile(ScriptEvent event, std::string_view sjis_name);
void ClearEvent(ScriptEvent event);
bool EventRegistered(ScriptEvent event);
// The input event's saved registration, for suspending and resuming it.
void SuspendInputEvent();
void ResumeInputEvent();

enum class EventCall : std::uint8_t {
  NotMade,  // nothing registered, its label's image is not running now, or the program stops
  Made,     // the return position is pushed, the event's code is current, state 0 pushed
  Failed,   // reported; the program is stopping
};
// The event call: pushes the return position, jumps to the label or loads the script file
// into a new level, adds an extra slice and pushes state 0. Call it between slices only.
EventCall FireEvent(ScriptEvent event);

// The timer event's countdown, run by the pre-slice step of every tick; false when an event
// call failed and the program is stopping.
bool TimerEventStep();
// Stores the last menu command and makes the menu event call. True when the event took the
// command (the call was made, or it failed and the program is stopping); false when no menu
// event is registered or its label's image is not running now (the command is dropped).
bool MenuCommandEvent(std::uint32_t id);
std::uint32_t LastMenuCommand();

// _end: the menu, timer and input events and the input event's saved registration are cleared.
void ClearEventRegistrations();
// The reset of the script calls (switching the main script, start-up, RuntimeReset): SocStack
// emptied, every label registration cleared (and the saved input registration whatever it is
// when the input event was a label), file registrations kept, StateReset.
void ResetScriptCalls();
// Frees every library image (clean-up).
void ReleaseLibraries();
// Everything back to the start state: stack, libraries, events, names (start-up and tests).
void ResetCalls();

namespace cmd {
Flow _change_so4();            // 0x017  file name
Flow _gosub_text();            // 0x01D  file name
Flow _return_text();           // 0x01E
Flow _set_menu_event();        // 0x027  label
Flow _set_menu_event_file();   // 0x028  file name
Flow _clear_menu_event();      // 0x029
Flow _get_menu_command();      // 0x02A  variable
Flow _set_input_event();       // 0x0A8  label
Flow _set_input_event_file();  // 0x0A9  file name
Flow _suspend_input_event();   // 0x0AA
Flow _resume_input_event();    // 0x0EB
Flow _return_event();          // 0x02B
Flow _return_text_event();     // 0x02C
Flow _set_exit_event();        // 0x04F  label
Flow _set_exit_event_file();   // 0x050  file name
Flow _clear_exit_event();      // 0x051
Flow _get_exit_reason();       // 0x052  variable
Flow _set_timer_event();       // 0x091  label
Flow _set_timer_event_file();  // 0x092  file name
Flow _clear_timer_event();     // 0x093
Flow _set_timer_interval();    // 0x094  ticks
Flow _return_text_drop();      // 0x0D5  state count
Flow _call_frame();            // 0x0E8  embedded _frame_end
Flow _frame_end();             // 0x0E9  target, frame variable, size, arguments
Flow _return_drop();           // 0x0EA  state count
Flow _push();                  // 0x216  value
Flow _pop();                   // 0x217  variable
Flow _push_range();            // 0x218  variable, variable
Flow _pop_range();             // 0x219  variable, variable
Flow _gosub();                 // 0x21B  label
Flow _return();                // 0x21C
Flow _gosub_value();           // 0x241  target offset
Flow _on_gosub();              // 0x243  selector, table of labels
Flow _on_gosub_text();         // 0x244  selector, table of name offsets
Flow _call_lib();              // 0x247  slot
Flow _lib_loaded();            // 0x248  variable, slot
Flow _load_lib();              // 0x249  slot, file name
Flow _free_lib();              // 0x24A  slot
}  // namespace cmd

}  // namespace script
