// The four volume families (main, CD audio, MIDI, wave): each steered by a method number, with
// a volume in thousandths, a fader and its fade, and the start value remembered when the
// control starts. Every method that controls something controls our own mixer's family gain
// (sound/mixer.h); the desktop's mixer and other programs' volumes are never touched.
//
// Methods (list order of the volume dialog):
//   main:  0 automatic, 1 none, 2-9 destination lines
//   CD:    0 automatic, 1 auxiliary device, 2 the CD-ROM drive's own volume, 3 none, 4-12 source lines
//   MIDI:  0 automatic, 1 MIDI output device, 2 none, 3-12 source lines
//   wave:  0 automatic, 1 wave output device, 2 none, 3-12 source lines
// Numbers beyond a family's list control nothing; the CD-ROM drive method finds no drive
// setting on this system and controls nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/mixer.h"

namespace sound {

struct FamilyState {
  std::int32_t method = 0;
  std::int32_t restore = 0;       // non-zero: put the start value back on deactivation, method change, exit
  std::int32_t volume = 0;        // thousandths: 0 … 1000 (larger values act as 1000)
  std::int32_t fader = 0;         // 0 … 65535
  std::int32_t fade_step = 0, fade_interval = 0, fade_countdown = 0, fade_end_mode = 0;
};
FamilyState& FamilyAt(Family family);

// The value sent for a volume and fader: 0 … 65535.
std::uint32_t FamilyValue(std::int32_t volume, std::int32_t fader);
// Sets the family's gain from its volume and fader (when its method controls something).
void FamilyApply(Family family);
// A new method (the volume dialog): restore, search by the new method, apply.
void FamilySetMethod(Family family, std::int32_t method);
// Whether the family's method controls its gain.
bool FamilyControlled(Family family);
std::uint32_t FamilyApplied(Family family);
// The method list texts of a family, Shift-JIS, in list order.
std::vector<std::string> FamilyMethodNames(Family family);

// The mixer set-up: fades reset, searches, the PCM volume reset; applied when set up before.
void MixerSetup();
void MixerShutdown();
bool MixerInitialised();
// Once a time slice after the channel fades; `active` is whether the program has the focus
// (a change of it restores or applies the families).
void FamiliesStep(bool active);
void ResetFamilies();

}  // namespace sound
