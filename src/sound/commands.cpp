// Script commands of PCM sound. Volumes above 65535 are reported with the command's own
// message and stop the program; the value is stored before it is tested.
#include "sound/commands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/error.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/text_expand.h"
#include "script/variables.h"
#include "sound/families.h"
#include "sound/messages.h"
#include "sound/pcm.h"

namespace sound::cmd {
namespace {

using script::Flow;

constexpr int kExclamation = platform::box::kIconExclamation;
constexpr std::int32_t kLoopFlag = 0x0008;  // the system sound player's loop option

Flow Stop() {
  base::StopProgram();
  return Flow::Stop;
}

// A loading result: -1 stops the program (after the loader's own message, if any).
Flow Result(int result) {
  if (result == 0) return Flow::Continue;
  if (!base::StopRequested()) base::StopProgram();
  return Flow::Stop;
}

bool ValidChannel(std::int32_t channel) { return channel >= 0 && channel < kChannelCount; }

// Volume-slot numbers 8 and above are refused without storing anything; the script resumes
// in the next time slice.
bool SlotRefused(std::int32_t slot) {
  if (slot >= 0 && slot < kVolumeSlotCount) return false;
  base::ErrorBox(Messages().slider_count, 0);
  return true;
}

// Stores a volume, then tests it.
Flow SetChannelVolume(std::int32_t channel, std::int32_t value, std::int32_t ChannelVolume::*field,
                      const std::string& message, bool active) {
  if (ValidChannel(channel)) Volume(channel).*field = value;
  if (value > 65535) {
    base::ErrorBox(message, kExclamation);
    return Stop();
  }
  if (active && ValidChannel(channel)) ApplyVolume(channel);
  return Flow::Continue;
}

struct PlayOperands {
  std::int32_t channel, flags, priority;
};
PlayOperands ReadPlay() {
  PlayOperands p;
  p.channel = script::EvalValue();
  p.flags = script::EvalValue();
  p.priority = script::EvalValue();
  return p;
}

// Byte `offset` of a string variable (0 outside its 256 bytes).
std::uint8_t StringByte(std::int32_t s, std::int32_t offset) {
  if (offset < 0 || offset >= 256) return 0;
  return static_cast<std::uint8_t>(script::StringVariable(s)[offset]);
}

}  // namespace

// _load_sound slot, name: the file into the memory slot.
Flow _load_sound() {
  const std::int32_t slot = script::EvalValue();
  const std::string name = script::ReadExpandedText();
  return Result(LoadSoundSlot(slot, name));
}

// _play_sound slot, flags: the system sound player plays the slot image.
Flow _play_sound() {
  const std::int32_t slot = script::EvalValue();
  const std::int32_t flags = script::EvalValue();
  if (DeviceState() != kDeviceDisabled) PlaySlotImage(slot, (flags & kLoopFlag) != 0);
  return Flow::Continue;
}

// _stop_sound: the system sound player stops.
Flow _stop_sound() {
  StopFallback();
  return Flow::Continue;
}

// 6 var, slot: the slot image's length in milliseconds.
Flow slot_duration() {
  const std::int32_t var = script::EvalVarIndex();
  const std::int32_t slot = script::EvalValue();
  script::SetVar(var, static_cast<std::int32_t>(SlotDuration(slot)));
  return Flow::Continue;
}

// 7 v: methods and restore flags from v + 0/1 (main), 5/6 (CD audio), 10/11 (MIDI), 15/16
// (wave), then the mixer set-up (which also puts the PCM channel volumes and volume slots to
// their working values).
Flow mixer_setup() {
  const std::int32_t v = script::EvalVarIndex();
  for (int i = 0; i < kFamilyCount; ++i) {
    FamilyState& f = FamilyAt(static_cast<Family>(i));
    f.method = script::GetVar(v + 5 * i);
    f.restore = script::GetVar(v + 5 * i + 1);
  }
  MixerSetup();
  return Flow::Continue;
}

// 33 channel, slot
Flow channel_from_slot() {
  const std::int32_t channel = script::EvalValue();
  const std::int32_t slot = script::EvalValue();
  ChannelFromSlot(channel, slot);
  return Flow::Continue;
}

// 34 channel, name, slot
Flow load_channel() {
  const std::int32_t channel = script::EvalValue();
  const std::string name = script::ReadExpandedText();
  const std::int32_t slot = script::EvalValue();
  return Result(LoadChannel(name, channel, slot));
}

// 35 channel, flags, priority: full volume, centred.
Flow play_channel() {
  const PlayOperands p = ReadPlay();
  PlayChannel(p.channel, p.flags, p.priority, 0, 65535, 0);
  return Flow::Continue;
}

// 36 channel
Flow stop_channel() {
  StopChannel(script::EvalValue());
  return Flow::Continue;
}

// 37
Flow stop_all_channels() {
  StopAllChannels();
  return Flow::Continue;
}

// 38 channel
Flow release_channel() {
  ReleaseChannel(script::EvalValue());
  return Flow::Continue;
}

// 39
Flow release_all_channels() {
  ReleaseAllChannels();
  return Flow::Continue;
}

// 40 mode, threshold: which sounds the fallback player takes.
Flow priority_filter() {
  const std::int32_t mode = script::EvalValue();
  const std::int32_t threshold = script::EvalValue();
  SetPriorityFilter(mode, threshold);
  return Flow::Continue;
}

// 41 var: 1 while the device is on.
Flow device_state() {
  script::SetVar(script::EvalVarIndex(), DeviceState() == kDeviceOn ? 1 : 0);
  return Flow::Continue;
}

// 42: the device on.
Flow device_init() {
  DeviceInit();
  return Flow::Continue;
}

// 43 var, channel
Flow channel_duration() {
  const std::int32_t var = script::EvalVarIndex();
  script::SetVar(var, static_cast<std::int32_t>(ChannelDuration(script::EvalValue())));
  return Flow::Continue;
}

// 44 var, channel: 1 while the channel plays.
Flow channel_playing() {
  const std::int32_t var = script::EvalVarIndex();
  script::SetVar(var, ChannelPlaying(script::EvalValue()) ? 1 : 0);
  return Flow::Continue;
}

// 45: the device off.
Flow device_shutdown() {
  DeviceShutdown();
  return Flow::Continue;
}

// 46 channel, flags, priority, volume slot
Flow play_channel_slot() {
  const PlayOperands p = ReadPlay();
  PlayChannel(p.channel, p.flags, p.priority, 1, script::EvalValue(), 0);
  return Flow::Continue;
}

// 47 channel, flags, priority, voice number
Flow play_channel_voice() {
  const PlayOperands p = ReadPlay();
  PlayChannel(p.channel, p.flags, p.priority, 2, script::EvalValue(), 0);
  return Flow::Continue;
}

// 48 slot, var
Flow volume_slot_variable() {
  const std::int32_t slot = script::EvalValue();
  const std::int32_t var = script::EvalVarIndex();
  if (SlotRefused(slot)) return Flow::Yield;
  VolumeSlotAt(slot).variable = var;
  return Flow::Continue;
}

// 49 slot, value
Flow volume_slot_flag() {
  const std::int32_t slot = script::EvalValue();
  const std::int32_t value = script::EvalValue();
  if (SlotRefused(slot)) return Flow::Yield;
  VolumeSlotAt(slot).flag = value;
  return Flow::Continue;
}

// 50 slot, text
Flow volume_slot_label() {
  const std::int32_t slot = script::EvalValue();
  const char* text = script::ReadExpandedText();
  if (SlotRefused(slot)) return Flow::Yield;
  char* label = VolumeSlotAt(slot).label;
  const std::size_t n = std::min<std::size_t>(std::strlen(text), sizeof(VolumeSlot::label) - 1);
  std::memcpy(label, text, n);
  label[n] = 0;
  return Flow::Continue;
}

// 51 slot, low, high
Flow volume_slot_range() {
  const std::int32_t slot = script::EvalValue();
  const std::int32_t low = script::EvalValue();
  const std::int32_t high = script::EvalValue();
  if (SlotRefused(slot)) return Flow::Yield;
  VolumeSlotAt(slot).low = low;
  VolumeSlotAt(slot).high = high;
  return Flow::Continue;
}

// 52 channel, value: the stored volume (it does not enter the volume), then the volume again.
Flow _mixer_set_dsound_vol() {
  const std::int32_t channel = script::EvalValue();
  const std::int32_t value = script::EvalValue();
  return SetChannelVolume(channel, value, &ChannelVolume::stored_volume, Messages().dsound_vol, SoundActive());
}

// 53 channel, var
Flow get_dsound_vol() {
  const std::int32_t channel = script::EvalValue();
  const std::int32_t var = script::EvalVarIndex();
  if (ValidChannel(channel)) script::SetVar(var, Volume(channel).stored_volume);
  return Flow::Continue;
}

// 54 channel, value: the channel's fader.
Flow _mixer_set_dsound_fader_vol() {
  const std::int32_t channel = script::EvalValue();
  const std::int32_t value = script::EvalValue();
  return SetChannelVolume(channel, value, &ChannelVolume::fader, Messages().dsound_fader_vol, SoundActive());
}

// 55 channel, var
Flow get_dsound_fader_vol() {
  const std::int32_t channel = script::EvalValue();
  const std::int32_t var = script::EvalVarIndex();
  if (ValidChannel(channel)) script::SetVar(var, Volume(channel).fader);
  return Flow::Continue;
}

// 56 channel, step, interval: the fader moves by step every interval time slices.
Flow channel_fade() {
  const std::int32_t channel = script::EvalValue();
  const std::int32_t step = script::EvalValue();
  const std::int32_t interval = script::EvalValue();
  if (ValidChannel(channel)) {
    ChannelVolume& v = Volume(channel);
    v.fade_step = step;
    v.fade_interval = interval;
    v.fade_countdown = interval;
  }
  return Flow::Continue;
}

// 57 channel, end mode: 0 the fade stops at its limit, 1 the channel stops too.
Flow channel_fade_end() {
  const std::int32_t channel = script::EvalValue();
  const std::int32_t mode = script::EvalValue();
  if (ValidChannel(channel)) Volume(channel).fade_end_mode = mode;
  return Flow::Continue;
}

// 58 stream flag, channel, name, slot, flags, priority, volume slot: streams (flag 1 with the
// device on) or loads, then plays.
Flow load_and_play() {
  const std::int32_t stream = script::EvalValue();
  const std::int32_t channel = script::EvalValue();
  const std::string name = script::ReadExpandedText();
  const std::int32_t slot = script::EvalValue();
  const PlayOperands p{channel, script::EvalValue(), script::EvalValue()};
  const std::int32_t volume_slot = script::EvalValue();
  if (stream == 1 && DeviceState() == kDeviceOn) {
    return Result(StreamChannel(name, channel, slot, p.flags, p.priority, 1, volume_slot, 0));
  }
  const int loaded = LoadChannel(name, channel, slot);
  if (loaded != 0) return Result(loaded);
  PlayChannel(channel, p.flags, p.priority, 1, volume_slot, 0);
  return Flow::Continue;
}

// 59: the OGG decoder is unloaded.
Flow unload_ogg() {
  UnloadOggDecoder();
  return Flow::Continue;
}

// 60 channel, flags, priority, voice number, pan
Flow play_channel_pan() {
  const PlayOperands p = ReadPlay();
  const std::int32_t voice = script::EvalValue();
  const std::int32_t pan = script::EvalValue();
  PlayChannel(p.channel, p.flags, p.priority, 2, voice, pan);
  return Flow::Continue;
}

// 61 var, a, b, text, mode, s1, m1, s2, m2, s3, r1 .. r5, default: picks a result by
// comparing byte a of the text with byte b of up to three string variables.
Flow _pick_by_char() {
  const std::int32_t var = script::EvalVarIndex();
  const std::int32_t a = script::EvalValue();
  const std::int32_t b = script::EvalValue();
  const std::string text = script::ReadExpandedText();
  std::int32_t e[12];
  for (std::int32_t& x : e) x = script::EvalValue();
  const std::int32_t mode = e[0], s1 = e[1], m1 = e[2], s2 = e[3], m2 = e[4], s3 = e[5];
  const std::int32_t* r = e + 6;  // r1 .. r5
  const std::uint8_t c = a >= 0 && static_cast<std::size_t>(a) < text.size() ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(a)]) : 0;
  std::int32_t result = e[11];
  if (mode == 1) {
    if (m1 != 1) {
      if (m1 == 0 && m2 == 0 && c == StringByte(s1, b)) result = r[0];
    } else if (m2 != 1) {
      if (m2 == 0) {
        if (c == StringByte(s1, b)) result = r[1];
        else if (c == StringByte(s2, b)) result = r[2];
      }
    } else {
      if (c == StringByte(s1, b)) result = r[0];
      else if (c == StringByte(s2, b)) result = r[3];
      else if (c == StringByte(s3, b)) result = r[4];
    }
  }
  script::SetVar(var, result);
  return Flow::Continue;
}

}  // namespace sound::cmd
