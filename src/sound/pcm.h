// PCM sound playback: the 256 sound slots, the four channels with their volumes, fades and
// streaming, the volume slots, the device state and the fallback player.
//
// A slot holds one whole WAVE image. A channel holds a buffer of our mixer (sound/mixer.h)
// while the device is on (kDeviceOn); without it, sounds play one at a time from their slot
// image through the fallback player, a voice of the same mixer. The disabled state never
// opens an audio device; every command still answers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace sound {

inline constexpr int kSlotCount = 256;
inline constexpr int kChannelCount = 4;
inline constexpr int kVolumeSlotCount = 8;

// Device states as scripts see them.
inline constexpr int kDeviceOn = -1, kDeviceOff = 0, kDeviceDisabled = 1;

// --- life cycle ---
// Every slot and channel empty, every volume field 0, the device off (or disabled).
void ResetSound(bool disabled);
// Opens the host's audio device unless disabled; the fallback player and the channels need it.
void OpenSoundOutput();
// Whether the host's audio device is open (the mixer is pulled and voices move on).
bool SoundOutputOpen();
// Releases everything and closes the audio device (the first step of the clean-up).
void ShutdownSound();

// --- operations ---
// 0, or -1 after the error message (the caller stops).
int LoadSoundSlot(int slot, std::string_view sjis_name);
void ChannelFromSlot(int channel, int slot);
int LoadChannel(std::string_view sjis_name, int channel, int slot);
void PlayChannel(int channel, std::int32_t flags, std::int32_t priority, int volume_mode, std::int32_t value,
                 std::int32_t pan);
int StreamChannel(std::string_view sjis_name, int channel, int slot, std::int32_t flags, std::int32_t priority,
                  int volume_mode, std::int32_t value, std::int32_t pan);
void StopChannel(int channel);
void StopAllChannels();
void ReleaseChannel(int channel);
void ReleaseAllChannels();
void ApplyVolume(int channel);
void ApplyAllVolumes();
// 1 on success (also while disabled), 0 without a device.
int DeviceInit();
void DeviceShutdown();
int DeviceState();
// Channel duration in milliseconds and whether it plays.
std::int64_t ChannelDuration(int channel);
bool ChannelPlaying(int channel);
// A slot image's length in milliseconds (0 unless "RIFF" at 0 and "data" at 36).
std::int64_t SlotDuration(int slot);
std::span<const std::uint8_t> SlotImage(int slot);
// Once per time slice: every channel's fade; `active` is whether the program has the focus.
void FadeStep(bool active);
// Whether the program had the focus at the last time slice.
bool SoundActive();
// Channel volumes and volume slots to their working values.
void VolumeReset();

// --- the fallback player ---
void PlaySlotImage(int slot, bool loop);  // the system sound player on a slot image
void StopFallback();
void SetPriorityFilter(std::int32_t mode, std::int32_t threshold);

// --- channel volume fields ---
struct ChannelVolume {
  std::int32_t base = 0;           // 0-65535 (any value a variable holds)
  std::int32_t mode = 0, value = 0;  // volume mode and value as last played
  std::int32_t fader = 0;          // 0-65535
  std::int32_t fade_step = 0, fade_interval = 0, fade_countdown = 0, fade_end_mode = 0;
  std::int32_t stored_volume = 0;  // set and read by scripts only
};
ChannelVolume& Volume(int channel);
int ChannelKind(int channel);
int ChannelSlot(int channel);

// --- volume slots ---
struct VolumeSlot {
  std::int32_t variable = 0;       // -1: none
  std::int32_t low = 0, high = 0;  // voice numbers; low -1: no range
  char label[128] = {};
  std::int32_t flag = 0;
};
VolumeSlot& VolumeSlotAt(int slot);

// --- switches of the system status library ---
std::int32_t Flag32k();
void SetFlag32k(std::int32_t v);
std::int32_t Flag22k();
void SetFlag22k(std::int32_t v);
// Non-zero: sound stops while another program is active (read back as 1 or 0).
std::int32_t StopInBackground();
void SetStopInBackground(std::int32_t v);
std::int32_t CooperativeLevel();
void SetCooperativeLevel(std::int32_t v);
std::int32_t NoiseWait();
void SetNoiseWait(std::int32_t v);
// Unloads the OGG decoder (libvorbisfile keeps nothing between files: nothing to free).
void UnloadOggDecoder();

}  // namespace sound
