// System status: the engine switches that no other module keeps, the cursor the scripts hid,
// the activation handling of the main window, named locks, and the facts about the machine
// that scripts ask for.
//
// Engine switches 0-9 (read and written by the system status library):
//   0  use the MMX code paths           (1 at start: every x86-64 processor has MMX)
//   1  32 kHz flag                      (sound)
//   2  22.05 kHz flag                   (sound)
//   3  report a message overflow        (text)
//   4  refresh rate may change in full screen (screen)
//   5  CD audio loop method             (media)
//   6  volume control without change notifications (media)
//   7  sound stops while another program is active (sound)
//   8  DirectSound cooperative level index 0-3 (sound)
//   9  noise wait in milliseconds       (sound)
// The sound switches live in the sound module; the others are kept here and read by their
// owners through EngineSwitch().
#pragma once

#include <cstdint>
#include <string_view>

namespace sys {  // "system" would clash with the C library's system()

inline constexpr int kSwitchCount = 10;

// Switch n (0-9); 0 for other numbers.
std::int32_t EngineSwitch(int n);
// Sets switch n; other numbers are ignored.
void SetEngineSwitch(int n, std::int32_t value);

// The mouse cursor, as the scripts hide and show it over the game's windows.
void HideCursor();
void ShowCursor();
bool CursorHidden();

// Whether focus changes of the main window are handled (mark the program active or not).
bool ActivationHandling();
void SetActivationHandling(bool on);

// Whether a named lock (the stand-in for the system's named mutexes) of that name is held by
// anyone, this program included; false when it is free or cannot be made.
bool NamedLockHeld(std::string_view sjis_name);

// The system's version as major, minor, build and platform id (2, the family whose
// behaviour a desktop of today has), from the kernel's release.
struct OsVersion {
  std::int32_t major = 0, minor = 0, build = 0, platform = 2;
};
OsVersion QueryOsVersion();

// A system colour in 0x00BBGGRR: the classic desktop scheme by its index (0 beyond it).
std::int32_t SystemColour(std::int32_t index);

// The runtime reset's step: the cursor is shown again if a command hid it, and activation
// handling is enabled.
void StatusRuntimeReset();
// Puts this module's state back (tests).
void ResetStatus();

}  // namespace sys
