// Error reporting, the interpreter-state stack and the orderly stop.
#pragma once

#include <cstdint>
#include <string_view>

namespace frame {

// The one message-box function of the engine: writes "box <flags>: <text>" (UTF-8) to
// standard error, then asks the host. Text and caption are Shift-JIS.
int MessageBox(std::string_view sjis_text, std::string_view sjis_caption, int flags);

// Shows text + " (" + main script name + ")" with the game's title as caption, in the
// message-box state; returns the button pressed.
int ErrorBox(std::string_view sjis_text, int flags);
int ErrorBox2(std::string_view first, std::string_view second, int flags);

// Asks for an orderly stop: the quitting flag is set and CleanUp runs once the current
// tick is left. Handlers return Flow::Stop after calling it.
void StopProgram();
bool StopRequested();
bool Quitting();
// Releases everything, in the engine's fixed order. Safe to call more than once.
void CleanUp();

// --- the interpreter-state stack: 16 entries, entry 0 always 0 (running) ---
inline constexpr int kStateDepth = 16;
int StatePush(std::uint32_t state);
std::uint32_t StatePop();
void StateDrop(int count);
void StateReset();
std::uint32_t CurrentState();
int StateDepthNow();

// Puts this module's state back (tests).
void ResetErrors();

}  // namespace frame
