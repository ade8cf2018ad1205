// The volume-family members of the mixer library (0x0E1): volumes, faders and fades of the
// main, CD audio, MIDI and wave families. A volume or fader is stored, then tested: above
// 65535 the command's own message stops the program; otherwise it is applied at once while
// the program is active.
#include <string>

#include "base/error.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/variables.h"
#include "sound/commands.h"
#include "sound/families.h"
#include "sound/pcm.h"

namespace sound::cmd {
namespace {

using script::Flow;

Flow Store(Family f, std::int32_t FamilyState::*field, std::int32_t value, const char* utf8_name) {
  FamilyAt(f).*field = value;
  if (value > 65535) {
    base::ErrorBox(platform::Utf8ToSjis(std::string(utf8_name) + " の値が高すぎますす"), platform::box::kIconExclamation);
    base::StopProgram();
    return Flow::Stop;
  }
  if (SoundActive()) FamilyApply(f);
  return Flow::Continue;
}

Flow SetVolume(Family f, const char* name) { return Store(f, &FamilyState::volume, script::EvalValue(), name); }
Flow SetFader(Family f, const char* name) { return Store(f, &FamilyState::fader, script::EvalValue(), name); }

Flow Give(Family f, std::int32_t FamilyState::*field) {
  script::SetVar(script::EvalVarIndex(), FamilyAt(f).*field);
  return Flow::Continue;
}

Flow Fade(Family f, std::int32_t step, std::int32_t interval) {
  FamilyState& s = FamilyAt(f);
  s.fade_step = step;
  s.fade_interval = s.fade_countdown = interval;
  return Flow::Continue;
}

Flow FadeFromOperands(Family f) {
  const std::int32_t step = script::EvalValue();
  const std::int32_t interval = script::EvalValue();
  return Fade(f, step, interval);
}

Flow FadeEnd(Family f) {
  FamilyAt(f).fade_end_mode = script::EvalValue();
  return Flow::Continue;
}

Flow GiveWithZero(std::int32_t FamilyState::*field) {
  const std::int32_t a = script::EvalVarIndex();
  const std::int32_t b = script::EvalVarIndex();
  script::SetVar(a, FamilyAt(Family::Cd).*field);
  script::SetVar(b, 0);
  return Flow::Continue;
}

}  // namespace

Flow _set_cdda_vol() {
  const std::int32_t value = script::EvalValue();
  script::EvalValue();
  return Store(Family::Cd, &FamilyState::volume, value, "_set_cdda_vol");
}
Flow get_cdda_vol_pair() { return GiveWithZero(&FamilyState::volume); }
Flow _set_cdda_fader_vol() {
  const std::int32_t value = script::EvalValue();
  script::EvalValue();
  return Store(Family::Cd, &FamilyState::fader, value, "_set_cdda_fader_vol");
}
Flow get_cdda_fader_pair() { return GiveWithZero(&FamilyState::fader); }
Flow cdda_fade_pair() {
  const std::int32_t step = script::EvalValue();
  script::EvalValue();
  const std::int32_t interval = script::EvalValue();
  script::EvalValue();
  return Fade(Family::Cd, step, interval);
}
Flow cdda_fade_end() { return FadeEnd(Family::Cd); }

Flow _mixer_set_main_vol() { return SetVolume(Family::Main, "_mixer_set_main_vol"); }
Flow get_main_vol() { return Give(Family::Main, &FamilyState::volume); }
Flow _mixer_set_main_fader_vol() { return SetFader(Family::Main, "_mixer_set_main_fader_vol"); }
Flow get_main_fader() { return Give(Family::Main, &FamilyState::fader); }
Flow main_fade() { return FadeFromOperands(Family::Main); }
Flow main_fade_end() { return FadeEnd(Family::Main); }

Flow _mixer_set_cdda_vol() { return SetVolume(Family::Cd, "_mixer_set_cdda_vol"); }
Flow get_cdda_vol() { return Give(Family::Cd, &FamilyState::volume); }
Flow _mixer_set_cdda_fader_vol() { return SetFader(Family::Cd, "_mixer_set_cdda_fader_vol"); }
Flow get_cdda_fader() { return Give(Family::Cd, &FamilyState::fader); }
Flow cdda_fade() { return FadeFromOperands(Family::Cd); }

Flow _mixer_set_midi_vol() { return SetVolume(Family::Midi, "_mixer_set_midi_vol"); }
Flow get_midi_vol() { return Give(Family::Midi, &FamilyState::volume); }
Flow _mixer_set_midi_fader_vol() { return SetFader(Family::Midi, "_mixer_set_midi_fader_vol"); }
Flow get_midi_fader() { return Give(Family::Midi, &FamilyState::fader); }
Flow midi_fade() { return FadeFromOperands(Family::Midi); }
Flow midi_fade_end() { return FadeEnd(Family::Midi); }

Flow _mixer_set_wave_vol() { return SetVolume(Family::Wave, "_mixer_set_wave_vol"); }
Flow get_wave_vol() { return Give(Family::Wave, &FamilyState::volume); }
Flow _mixer_set_wave_fader_vol() { return SetFader(Family::Wave, "_mixer_set_wave_fader_vol"); }
Flow get_wave_fader() { return Give(Family::Wave, &FamilyState::fader); }
Flow wave_fade() { return FadeFromOperands(Family::Wave); }
Flow wave_fade_end() { return FadeEnd(Family::Wave); }

}  // namespace sound::cmd
