#include "sound/families.h"

#include <algorithm>
#include <array>

#include "base/config.h"
#include "base/error.h"
#include "platform/text_codec.h"
#include "sound/cdda.h"
#include "sound/midi.h"
#include "sound/pcm.h"

namespace sound {
namespace {

struct MixerFamily {
  FamilyState state;
  bool controlled = false;        // the last search found the family's gain
  std::uint32_t start_value = 0;  // the gain found then, 0 … 65535
  bool found_once = false;        // some search found it (else the start volume is 0)
  std::uint32_t applied = 0;      // the last value sent
};

struct Families {
  std::array<MixerFamily, kFamilyCount> family;
  bool initialised = false;  // set by MixerSetup, cleared by MixerShutdown
  bool active = true;        // the focus as the last step saw it
};
Families s_families;

MixerFamily& At(Family f) { return s_families.family[static_cast<std::size_t>(f)]; }

constexpr std::int32_t kNoneMethod[] = {1, 3, 2, 2};
constexpr std::int32_t kMethodCount[] = {10, 13, 13, 13};
constexpr std::int32_t kDriveMethod = 2;  // CD audio: the CD-ROM drive's own volume

constexpr const char* kAutomatic = "ミキサーを使用してボリュームをコントロールする(自動)";
constexpr const char* kNone = "ボリュームをコントロールしない";
constexpr const char* kDestinations[] = {
    "ミキサーを使用してボリュームをコントロールする(デジタル,mixerOpen)",
    "ミキサーを使用してボリュームをコントロールする(ライン,mixerOpen,)",
    "ミキサーを使用してボリュームをコントロールする(モニター,mixerOpen,)",
    "ミキサーを使用してボリュームをコントロールする(スピーカー,mixerOpen,)",
    "ミキサーを使用してボリュームをコントロールする(ヘッドフォン,mixerOpen)",
    "ミキサーを使用してボリュームをコントロールする(テレフォン,mixerOpen,)",
    "ミキサーを使用してボリュームをコントロールする(Waveイン,mixerOpen,)",
    "ミキサーを使用してボリュームをコントロールする(Voiceイン,mixerOpen,)",
};
constexpr const char* kSources[] = {
    "ミキサーを使用してボリュームをコントロールする(デジタル,mixerOpen)",
    "ミキサーを使用してボリュームをコントロールする(ライン,mixerOpen,)",
    "ミキサーを使用してボリュームをコントロールする(マイクロフォン,mixerOpen,)",
    "ミキサーを使用してボリュームをコントロールする(Midiアウト,mixerOpen,)",
    "ミキサーを使用してボリュームをコントロールする(CDオーディオ,mixerOpen)",
    "ミキサーを使用してボリュームをコントロールする(テレフォン,mixerOpen,)",
    "ミキサーを使用してボリュームをコントロールする(PCSPEAKER,mixerOpen,)",
    "ミキサーを使用してボリュームをコントロールする(Waveアウト,mixerOpen,)",
    "ミキサーを使用してボリュームをコントロールする(AUX,mixerOpen,)",
    "ミキサーを使用してボリュームをコントロールする(ANALOG,mixerOpen,)",
};
constexpr const char* kDriveSettingMissing = "【CD-ROMドライブ内部のボリュームをコントロールする】の設定が出来ません";

bool Searches(Family f, std::int32_t method) {
  const auto i = static_cast<std::size_t>(f);
  return method >= 0 && method < kMethodCount[i] && method != kNoneMethod[i];
}

// Finds what the method controls and remembers its value as the start value.
void Search(Family f) {
  MixerFamily& m = At(f);
  m.controlled = false;
  if (f == Family::Cd && m.state.method == kDriveMethod) {
    // No CD-ROM drive keeps a volume setting of its own here.
    base::MessageBox(platform::Utf8ToSjis(kDriveSettingMissing), base::GetConfig().title(),
                      platform::box::kIconExclamation);
    return;
  }
  m.controlled = true;
  m.found_once = true;
  m.start_value = MixerFamilyGain(f);
}

void Restore(Family f) {
  MixerFamily& m = At(f);
  if (m.controlled) MixerSetFamilyGain(f, m.start_value);
}

void ApplyAll() {
  for (int i = 0; i < kFamilyCount; ++i) FamilyApply(static_cast<Family>(i));
  ApplyAllVolumes();
}

void RestoreFlagged() {
  for (int i = 0; i < kFamilyCount; ++i) {
    if (At(static_cast<Family>(i)).state.restore) Restore(static_cast<Family>(i));
  }
}

// A fade that reached its limit with end mode 1 stops what the family plays.
void StopFamilySound(Family f) {
  if (f == Family::Cd || f == Family::Main) CdStop();
  if (f == Family::Midi || f == Family::Main) MidiClose();
  if (f == Family::Wave || f == Family::Main) StopFallback();
}

}  // namespace

FamilyState& FamilyAt(Family f) { return At(f).state; }

std::uint32_t FamilyValue(std::int32_t volume, std::int32_t fader) {
  const std::int64_t t = volume < 0 || volume > 999 ? 65535 : std::int64_t{volume} * 65536 / 1000;
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(t * fader / 65535, 0, 65535));
}

void FamilyApply(Family f) {
  MixerFamily& m = At(f);
  if (!m.controlled) return;
  m.applied = FamilyValue(m.state.volume, m.state.fader);
  MixerSetFamilyGain(f, m.applied);
}

void FamilySetMethod(Family f, std::int32_t method) {
  MixerFamily& m = At(f);
  if (m.state.restore) Restore(f);
  m.controlled = false;
  m.state.method = method;
  if (Searches(f, method)) Search(f);
  FamilyApply(f);
}

bool FamilyControlled(Family f) { return At(f).controlled; }
std::uint32_t FamilyApplied(Family f) { return At(f).applied; }

std::vector<std::string> FamilyMethodNames(Family f) {
  std::vector<const char*> names = {kAutomatic};
  switch (f) {
    case Family::Main:
      names.push_back(kNone);
      names.insert(names.end(), std::begin(kDestinations), std::end(kDestinations));
      break;
    case Family::Cd:
      names.push_back("ミキサーを使用してボリュームをコントロールする(auxSetVolume)");
      names.push_back("CD-ROMドライブ内部のボリュームをコントロールする");
      names.push_back(kNone);
      names.insert(names.end(), std::begin(kSources), std::end(kSources) - 1);
      break;
    case Family::Midi:
    case Family::Wave:
      names.push_back(f == Family::Midi ? "ミキサーを使用してボリュームをコントロールする(midiOutSetVolume)"
                                        : "ミキサーを使用してボリュームをコントロールする(waveOutSetVolume)");
      names.push_back(kNone);
      for (const char* source : kSources) names.push_back(source);
      break;
  }
  std::vector<std::string> out;
  for (const char* n : names) out.push_back(platform::Utf8ToSjis(n));
  return out;
}

void MixerSetup() {
  for (int i = 0; i < kFamilyCount; ++i) {
    const auto f = static_cast<Family>(i);
    MixerFamily& m = At(f);
    m.state.fade_countdown = m.state.fade_interval = m.state.fade_step = m.state.fade_end_mode = 0;
    m.state.fader = 65535;
    m.controlled = false;  // what an earlier set-up found is let go
    if (!Searches(f, m.state.method)) continue;
    Search(f);
    const std::uint32_t start = m.controlled ? m.start_value : 0;
    m.state.volume = static_cast<std::int32_t>(std::uint64_t{start} * 1000 / 65535);
  }
  VolumeReset();
  if (s_families.initialised && SoundActive()) ApplyAll();
  s_families.initialised = true;
}

void MixerShutdown() {
  if (!s_families.initialised) return;
  s_families.initialised = false;
  RestoreFlagged();
  for (MixerFamily& m : s_families.family) m.controlled = false;
}

bool MixerInitialised() { return s_families.initialised; }

void FamiliesStep(bool active) {
  if (active != s_families.active) {
    s_families.active = active;
    if (s_families.initialised) {
      if (active) ApplyAll();
      else RestoreFlagged();
    }
  }
  for (int i = 0; i < kFamilyCount; ++i) {
    const auto f = static_cast<Family>(i);
    FamilyState& v = At(f).state;
    if (v.fade_countdown <= 0) continue;  // a negative interval never fades
    if (--v.fade_countdown != 0) continue;
    v.fade_countdown = v.fade_interval;
    const std::int64_t moved = std::int64_t{v.fader} + v.fade_step;
    const std::int64_t clamped = std::clamp<std::int64_t>(moved, 0, 65535);
    v.fader = static_cast<std::int32_t>(clamped);
    if (active) FamilyApply(f);
    if (clamped == moved) continue;
    if (v.fade_end_mode == 0 || v.fade_end_mode == 1) v.fade_countdown = 0;
    if (v.fade_end_mode == 1) StopFamilySound(f);
  }
}

void ResetFamilies() {
  for (int i = 0; i < kFamilyCount; ++i) MixerSetFamilyGain(static_cast<Family>(i), 65535);
  s_families = {};
}

}  // namespace sound
