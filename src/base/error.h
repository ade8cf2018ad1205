// The error service every module may use: message boxes, the interpreter-state stack and the
// orderly stop.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace base {

// The one message-box function of the engine: writes "box <flags>: <text>" (UTF-8) to
// standard error, then asks the host. Text and caption are Shift-JIS.
int MessageBox(std::string_view sjis_text, std::string_view sjis_caption, int flags);

// Shows text + " (" + main script name + ")" with the game's title as caption, in the
// message-box state; returns the button pressed.
int ErrorBox(std::string_view sjis_text, int flags);
int ErrorBox2(std::string_view first, std::string_view second, int flags);
// The Retry/Cancel prompt of a failed operation (exclamation icon): true when Retry is pressed.
// The two-part form joins a name and its message as ErrorBox2 does.
bool AskRetry(std::string_view sjis_text);
bool AskRetry(std::string_view first, std::string_view second);
// Where error boxes find the main script's name: the script machine hands over its own
// accessor when it names a main script. Until then the name is empty.
using NameSource = std::string_view (*)();
void SetScriptNameSource(NameSource source);

// Asks for an orderly stop: the quitting flag is set and the start-up code releases
// everything once the current tick is left. Handlers return Flow::Stop after calling it.
void StopProgram();
bool StopRequested();
bool Quitting();
// True the first time only: the caller then releases everything (frame::CleanUp).
bool BeginCleanUp();

// --- the interpreter-state stack: 16 entries, entry 0 always 0 (running) ---
// The interpreter states. Each tick runs the step of the state on top; a command that waits
// pushes one and yields, and the state's step pops it when the wait is over. Steps of states
// whose module is not present do nothing, and so do states above 18.
enum State : std::uint32_t {
  kRunning = 0,               // the script runs its slices
  kModal = 1,                 // a message box or dialog is open: ticks do nothing at all
  kPatternFill = 2,           // a fill with a reveal pattern
  kPatternCopy = 3,           // a copy with a reveal pattern
  kTimedWait = 4,             // until the wait deadline
  kMessagePrinting = 5,
  kClickWait = 6,
  kAnyKeyWait = 7,
  kMovieWaitSkippable = 8,    // a movie, or a mouse button
  kChoice = 9,
  kClockWait = 10,            // until the clock reaches a target
  kCdWait = 11,               // until CD audio ends
  kFileCopy = 12,             // a metered file copy
  kReleaseWait = 13,          // until every key is released, without the per-tick work
  kReleaseWaitTicking = 14,   // the same, with the per-tick work
  kMovieWait = 15,
  kMediaWaitSkippable = 16,   // media, or a mouse button
  kMediaWait = 17,
  kArchiveCopy = 18,          // an archive copy with a meter
};
inline constexpr int kStateDepth = 16;
int StatePush(std::uint32_t state);
std::uint32_t StatePop();
void StateDrop(int count);
void StateReset();
std::uint32_t CurrentState();
int StateDepthNow();
// The timed wait of state 4 ends when the clock reaches its deadline; whoever pushes the
// wait sets it.
void SetWaitDeadline(std::uint32_t clock);
std::uint32_t WaitDeadline();
// The release wait of states 13 and 14 keeps one bit of history, "a tick saw nothing held";
// whoever pushes the wait clears it.
void ClearReleaseHistory();
void NoteReleaseSeen();
bool ReleaseSeen();
// Waits (busy, keeping the host alive) until none of the keys or mouse buttons is held, ten
// seconds at most, so a button the desktop never reports released cannot hang the game.
void WaitForRelease(std::initializer_list<int> keys);
// What follows a modal dialog once it is closed and its state popped: waits (busy, ten
// seconds at most) until the confirm mouse button is up, clears the release-wait history,
// drops the clicks and keys still pending (platform::DiscardPendingInput) and pushes the
// release wait, so nothing that closed the dialog reaches the script.
void SettleAfterDialog();

// Puts this module's state back (tests).
void ResetErrors();

}  // namespace base
