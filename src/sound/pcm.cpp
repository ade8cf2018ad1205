// PCM playback over our mixer. Channel operations run on the interpreter thread; a streaming
// thread per streaming channel reads the rest of its file into the channel's buffer as
// playback passes the notification positions.
#include "sound/pcm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "archive/file_layer.h"
#include "archive/loader.h"
#include "base/error.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/variables.h"
#include "sound/formats.h"
#include "sound/messages.h"
#include "sound/mixer.h"

namespace sound {
namespace {

constexpr int kMessageFlags = platform::box::kIconExclamation;
constexpr int kRetryCancel = platform::box::kIconExclamation | platform::box::kRetryCancel;
constexpr std::uint32_t kFlagsGlobalFocus = 0x81EA, kFlagsLocalFocus = 0x01EA;
constexpr std::uint32_t kRiffBlock = 1u << 20;       // plain WAVE streams in 1 MB blocks
constexpr std::uint32_t kRiffNotifyEvery = 1u << 19; // a block every 512 KB of playback
constexpr std::uint32_t kAdpcmStreamMin = 4u << 20;  // codec 8 streams from 4 MB decoded
constexpr std::uint32_t kAdpcmFirstCodes = 512u << 10;  // codes decoded before playing, per side
constexpr std::uint32_t kAdpcmBlock = 2u << 20;      // decoded bytes a block
constexpr std::uint32_t kAdpcmNotifyEvery = 1u << 20;

// What a streaming thread of a channel works with; the thread owns it while it runs.
struct Stream {
  archive::OwnFile file;          // the file, read from its data on
  archive::OwnFile right;         // codec 8: a second handle at the right channel's codes
  bool container = false;         // ADPCM (codec 8) rather than plain WAVE
  std::uint32_t data_size = 0;    // bytes of PCM in the buffer
  std::uint32_t remaining = 0;    // bytes still to be read or decoded
  std::uint32_t write_offset = 0; // where the next block goes
  YamahaState left_state, right_state;  // codec 8 decoders
  std::vector<std::uint8_t> codes;      // compressed-read buffer
};

struct Channel {
  int kind = 0;                   // 0 empty, 1 from a slot (the slot keeps its image), 2 from a file
  int slot = 0;                   // the slot the channel belongs to
  std::int64_t duration = 0;      // milliseconds
  bool has_buffer = false;        // the mixer voice holds this channel's buffer
  bool local_focus = false;       // created with the flags that silence it in the background
  Stream stream;                  // streaming fields
  std::thread thread;             // the streaming thread, while it runs
  ChannelVolume volume;           // base volume, fader and fade, as scripts set them
};

struct Pcm {
  std::array<std::vector<std::uint8_t>, kSlotCount> slots;  // whole WAVE images, empty = none
  std::array<Channel, kChannelCount> channels;
  std::array<VolumeSlot, kVolumeSlotCount> volume_slots;
  int state = kDeviceOff;         // kDeviceOn, kDeviceOff or kDeviceDisabled
  bool device_open = false;       // the host pulls from our mixer
  std::int32_t cooperative = 0;   // level index tried first (0-3); kept for scripts
  std::uint32_t buffer_flags = kFlagsGlobalFocus;  // for buffers created from now on
  std::int32_t noise_wait = 0;    // ms of silence before a playing channel stops
  int fallback_channel = -1;      // the channel the fallback player plays, -1 none
  std::int32_t priority_mode = 0; // fallback filter: 0 at least, 1 equal, other never
  std::int32_t priority_threshold = 0;
  std::int32_t flag_32k = 1;      // 1: the device plays 32 kHz (no conversion); our mixer does
  std::int32_t flag_22k = 1;      // 1: 22.05 kHz sounds are kept as they are
  bool active = true;             // the program had the focus at the last time slice
};
Pcm s_pcm;

bool ValidChannel(int channel) { return channel >= 0 && channel < kChannelCount; }
bool ValidSlot(int slot) { return slot >= 0 && slot < kSlotCount; }
Channel& Ch(int channel) { return s_pcm.channels[static_cast<std::size_t>(channel)]; }

std::string Utf8(std::string_view sjis) { return platform::SjisToUtf8(sjis); }
void Complain(std::string_view sjis_name, const std::string& what) {
  std::fprintf(stderr, "kobal: sound %s: %s\n", Utf8(sjis_name).c_str(), what.c_str());
}

int Fail(const std::string& message) {
  base::ErrorBox(message, kMessageFlags);
  base::StopProgram();
  return -1;
}

std::int64_t DurationOf(std::uint32_t data_bytes, std::uint32_t bytes_per_second) {
  return bytes_per_second == 0 ? 0 : std::int64_t{data_bytes} * 1000 / bytes_per_second;
}

// The data of a layout inside `bytes`, clamped to what is there.
std::span<const std::uint8_t> DataOf(std::span<const std::uint8_t> bytes, const WaveLayout& l) {
  if (l.data_offset >= bytes.size()) return {};
  return bytes.subspan(l.data_offset, std::min<std::size_t>(l.data_bytes, bytes.size() - l.data_offset));
}

// Decodes an ADPCM container into a slot image (44-byte header and PCM). False: a bad file.
bool DecodeAdpcmImage(std::span<const std::uint8_t> file, std::string_view name, std::vector<std::uint8_t>& out) {
  AdpcmHeader h;
  if (!ParseAdpcmHeader(file, h)) {
    Complain(name, "the ADPCM header is cut short");
    return false;
  }
  if (h.effective != h.codec) Complain(name, "ADPCM codec " + std::to_string(h.codec) + " is decoded as codec 0");
  const std::span<const std::uint8_t> coded = file.subspan(kAdpcmHeaderSize);
  std::uint64_t size = h.layout.data_bytes;
  const std::uint64_t most = AdpcmMaxDecoded(h.effective, coded.size());
  if (size > most) {
    Complain(name, "the ADPCM data is shorter than its header says");
    size = most;
  }
  out.assign(kWaveHeaderSize + size, 0);
  std::memcpy(out.data(), file.data() + 4, kWaveHeaderSize);
  PutU32(out.data() + 40, static_cast<std::uint32_t>(size));
  AdpcmDecode(h.effective, coded, std::span<std::uint8_t>(out).subspan(kWaveHeaderSize));
  return true;
}

// The mixer format of a layout, or false when the mixer cannot play it.
bool Playable(const WaveLayout& l, std::string_view name) {
  if (l.format.Playable()) return true;
  Complain(name, "not PCM of 8 or 16 bits, mono or stereo");
  return false;
}

void GiveBuffer(int channel, std::vector<std::uint8_t> pcm, const WaveFormat& format, std::size_t filled) {
  Channel& c = Ch(channel);
  MixerSetBuffer(channel, std::move(pcm), format, filled);
  c.has_buffer = true;
  c.local_focus = s_pcm.buffer_flags != kFlagsGlobalFocus;
}

// Stops the channel's buffer, ends its streaming thread and frees the buffer.
void DropBuffer(int channel) {
  Channel& c = Ch(channel);
  MixerCancelStream(channel);
  if (c.thread.joinable()) c.thread.join();  // the stopped event ends the thread
  c.stream = {};
  MixerFreeBuffer(channel);
  c.has_buffer = false;
}

std::int32_t BaseVolume(int mode, std::int32_t value) {
  if (mode == 0) return value;
  if (mode == 1) {
    if (value < 0 || value >= kVolumeSlotCount) return 65535;
    const VolumeSlot& v = s_pcm.volume_slots[static_cast<std::size_t>(value)];
    return v.variable == -1 ? 65535 : script::GetVar(v.variable);
  }
  for (const VolumeSlot& v : s_pcm.volume_slots) {
    if (v.low != -1 && v.low <= value && value <= v.high) return v.variable == -1 ? 65535 : script::GetVar(v.variable);
  }
  return 65535;
}

// --- streaming ---
bool ReadInto(archive::OwnFile& f, std::uint8_t* out, std::uint32_t count) {
  return f.file.Read(out, count) == count;
}

bool ServeRiffBlock(int channel, Stream& s, std::uint8_t* area) {
  const std::uint32_t block = std::min(s.remaining, kRiffBlock);
  if (!ReadInto(s.file, area + s.write_offset, block)) return false;
  s.remaining -= block;
  s.write_offset += block;
  MixerPublish(channel, s.write_offset);
  return true;
}

// Decodes `bytes` decoded bytes of codec 8 at the write offset: the left codes from the main
// handle, the right ones from the second.
bool ServeAdpcmBlock(int channel, Stream& s, std::uint8_t* area, std::uint32_t bytes) {
  const std::uint32_t frames = bytes / 4;
  const std::uint32_t code_bytes = (frames + 1) / 2;
  s.codes.resize(code_bytes);
  auto* out = reinterpret_cast<std::int16_t*>(area + s.write_offset);
  for (int side = 0; side < 2; ++side) {
    archive::OwnFile& f = side == 0 ? s.file : s.right;
    const std::size_t got = f.file.Read(s.codes.data(), code_bytes);
    YamahaDecodeNibbles(side == 0 ? s.left_state : s.right_state, std::span(s.codes).first(got), out + side, frames, 2);
  }
  s.remaining -= bytes;
  s.write_offset += bytes;
  MixerPublish(channel, s.write_offset);
  return true;
}

void StreamThread(int channel) {
  Stream& s = Ch(channel).stream;
  std::uint8_t* area = MixerStreamArea(channel);
  while (s.remaining > 0) {
    if (MixerWaitStreamEvent(channel) == StreamEvent::Stopped) break;
    const bool ok = s.container ? ServeAdpcmBlock(channel, s, area, std::min(s.remaining, kAdpcmBlock))
                                : ServeRiffBlock(channel, s, area);
    MixerStreamServed(channel);
    if (!ok) {
      std::fprintf(stderr, "kobal: sound: a streamed file could not be read to its end\n");
      break;
    }
  }
  s.file.file.Close();
  s.right.file.Close();
  MixerStreamEnded(channel);
}

// Notification positions every `every` bytes from `every` on, `count` of them.
std::vector<std::uint32_t> Positions(std::uint32_t every, std::uint32_t count) {
  std::vector<std::uint32_t> p;
  for (std::uint32_t k = 1; k <= count; ++k) p.push_back(k * every);
  return p;
}

}  // namespace

void ResetSound(bool disabled) {
  ShutdownSound();
  s_pcm.slots = {};
  for (int i = 0; i < kChannelCount; ++i) {
    Ch(i).kind = 0;
    Ch(i).slot = 0;
    Ch(i).duration = 0;
    Ch(i).volume = {};
  }
  s_pcm.volume_slots = {};
  const Pcm fresh;
  s_pcm.state = disabled ? kDeviceDisabled : kDeviceOff;
  s_pcm.cooperative = fresh.cooperative;
  s_pcm.buffer_flags = fresh.buffer_flags;
  s_pcm.noise_wait = fresh.noise_wait;
  s_pcm.fallback_channel = -1;
  s_pcm.priority_mode = s_pcm.priority_threshold = 0;
  s_pcm.flag_32k = fresh.flag_32k;
  s_pcm.flag_22k = fresh.flag_22k;
  s_pcm.active = true;
}

void OpenSoundOutput() {
  if (s_pcm.state == kDeviceDisabled || s_pcm.device_open) return;
  platform::Host& host = platform::Active();
  MixerSetDeterministic(host.IsHeadless());
  s_pcm.device_open = host.OpenAudio(&MixerSource(), kMixRate);
  if (!s_pcm.device_open) std::fprintf(stderr, "kobal: no audio device; sound is off\n");
}

bool SoundOutputOpen() { return s_pcm.device_open; }

void ShutdownSound() {
  for (int i = 0; i < kChannelCount; ++i) {
    DropBuffer(i);
    if (Ch(i).kind == 2) s_pcm.slots[static_cast<std::size_t>(Ch(i).slot)].clear();
    Ch(i).kind = 0;
  }
  MixerReset();
  if (s_pcm.device_open) platform::Active().CloseAudio();
  s_pcm.device_open = false;
  if (s_pcm.state == kDeviceOn) s_pcm.state = kDeviceOff;
  s_pcm.fallback_channel = -1;
}

int LoadSoundSlot(int slot, std::string_view name) {
  if (!ValidSlot(slot)) return Fail(Messages().wav_unreadable);
  std::vector<std::uint8_t>& image = s_pcm.slots[static_cast<std::size_t>(slot)];
  image.clear();
  archive::FileBuffer file;
  if (!archive::LoadFileToBuffer(name, file, archive::kLoadDetect)) return Fail(Messages().wav_unreadable);
  const std::span<const std::uint8_t> bytes(file.bytes.data(), file.size);
  std::string error;
  switch (KindOf(bytes)) {
    case SoundKind::Ogg: {
      OggInfo info;
      if (!OggProbe(bytes, info, error)) {
        Complain(name, error);
        return Fail(Messages().ogg_unreadable);
      }
      std::vector<std::uint8_t> out(kOggSlotHeaderSize + info.decoded_bytes);
      WaveFormat f{1, info.channels, info.rate, info.rate * info.channels * 2u,
                   static_cast<std::uint16_t>(info.channels * 2), 16};
      WriteWaveHeader(out.data(), f, static_cast<std::uint32_t>(info.decoded_bytes), true);
      if (!OggDecode(bytes, std::span<std::uint8_t>(out).subspan(kOggSlotHeaderSize), error)) {
        Complain(name, error);
        // Retry goes on with what was decoded; Cancel stops.
        if (base::ErrorBox(Messages().ogg_no_memory, kRetryCancel) != platform::box::kAnswerRetry) {
          base::StopProgram();
          return -1;
        }
      }
      image = std::move(out);
      break;
    }
    case SoundKind::Riff:
      image.assign(bytes.begin(), bytes.end());
      break;
    case SoundKind::Adpcm:
      if (!DecodeAdpcmImage(bytes, name, image)) return Fail(Messages().wav_unreadable);
      break;
  }
  // The fallback player's device may not play every rate: convert as it needs.
  WaveLayout l;
  if (image.size() >= kWaveHeaderSize && ReadU32(image.data() + 16) == 16 && ParseCanonicalHeader(image, l)) {
    if (s_pcm.flag_32k == 0 && l.format.rate == 32000) {
      image = Convert32kTo44k(image);
    } else if (s_pcm.flag_22k == 0 && l.format.rate == 22050) {
      image = Convert22kTo44k(image);
    }
  }
  return 0;
}

void ChannelFromSlot(int channel, int slot) {
  if (!ValidChannel(channel) || !ValidSlot(slot)) return;
  Channel& c = Ch(channel);
  c.kind = 1;
  c.slot = slot;
  if (s_pcm.state != kDeviceOn) return;
  DropBuffer(channel);
  const std::vector<std::uint8_t>& image = s_pcm.slots[static_cast<std::size_t>(slot)];
  WaveLayout l;
  if (!ParseSlotImage(image, l) || !l.format.Playable()) return;
  const std::span<const std::uint8_t> data = DataOf(image, l);
  c.duration = DurationOf(l.data_bytes, l.format.bytes_per_second);
  GiveBuffer(channel, std::vector<std::uint8_t>(data.begin(), data.end()), l.format, data.size());
}

int LoadChannel(std::string_view name, int channel, int slot) {
  if (!ValidChannel(channel) || !ValidSlot(slot)) return -1;
  Channel& c = Ch(channel);
  c.kind = 2;
  c.slot = slot;
  if (s_pcm.state != kDeviceOn) return LoadSoundSlot(slot, name);
  DropBuffer(channel);
  archive::OwnFile own;
  std::uint8_t head[kAdpcmHeaderSize] = {};
  if (!archive::FileOpenOwnHandle(name, own) || own.size < 4 || !ReadInto(own, head, 4)) {
    Complain(name, "cannot be read");
    return -1;
  }
  std::string error;
  const SoundKind kind = KindOf(std::span<const std::uint8_t>(head, 4));
  if (kind == SoundKind::Riff) {
    WaveLayout l;
    if (own.size < kWaveHeaderSize || !ReadInto(own, head + 4, 40) || !ParseCanonicalHeader(head, l)) {
      Complain(name, "the WAVE header is cut short");
      return -1;
    }
    if (!Playable(l, name)) return -1;
    const std::uint32_t there = own.size - kWaveHeaderSize;
    if (l.data_bytes > there) Complain(name, "the data is shorter than its header says");
    std::vector<std::uint8_t> pcm(std::min(l.data_bytes, there));
    if (!ReadInto(own, pcm.data(), static_cast<std::uint32_t>(pcm.size()))) return -1;
    c.duration = DurationOf(l.data_bytes, l.format.bytes_per_second);
    const std::size_t n = pcm.size();
    GiveBuffer(channel, std::move(pcm), l.format, n);
    return 0;
  }
  own.file.Close();
  archive::FileBuffer file;
  if (!archive::LoadFileToBuffer(name, file, archive::kLoadRaw)) return -1;
  const std::span<const std::uint8_t> bytes(file.bytes.data(), file.size);
  if (kind == SoundKind::Ogg) {
    OggInfo info;
    if (!OggProbe(bytes, info, error)) {
      Complain(name, error);
      return -1;
    }
    std::vector<std::uint8_t> pcm(info.decoded_bytes);
    if (!OggDecode(bytes, pcm, error)) Complain(name, error);
    const WaveFormat f{1, info.channels, info.rate, info.rate * info.channels * 2u,
                       static_cast<std::uint16_t>(info.channels * 2), 16};
    c.duration = DurationOf(static_cast<std::uint32_t>(info.decoded_bytes), f.bytes_per_second);
    GiveBuffer(channel, std::move(pcm), f, info.decoded_bytes);
    return 0;
  }
  std::vector<std::uint8_t> image;
  WaveLayout l;
  if (!DecodeAdpcmImage(bytes, name, image) || !ParseCanonicalHeader(image, l) || !Playable(l, name)) return -1;
  c.duration = DurationOf(ReadU32(bytes.data() + 44), l.format.bytes_per_second);
  image.erase(image.begin(), image.begin() + kWaveHeaderSize);
  const std::size_t n = image.size();
  GiveBuffer(channel, std::move(image), l.format, n);
  return 0;
}

int StreamChannel(std::string_view name, int channel, int slot, std::int32_t flags, std::int32_t priority,
                  int volume_mode, std::int32_t value, std::int32_t pan) {
  if (!ValidChannel(channel) || !ValidSlot(slot)) return -1;
  Channel& c = Ch(channel);
  DropBuffer(channel);
  c.slot = slot;
  c.kind = 2;
  Stream& s = c.stream;
  std::uint8_t head[kAdpcmHeaderSize] = {};
  if (!archive::FileOpenOwnHandle(name, s.file) || s.file.size < 4 || !ReadInto(s.file, head, 4)) {
    Complain(name, "cannot be read");
    return -1;
  }
  const SoundKind kind = KindOf(std::span<const std::uint8_t>(head, 4));
  if (kind == SoundKind::Ogg) {
    // Ogg Vorbis is decoded whole, as a channel loads it.
    s = {};
    const int loaded = LoadChannel(name, channel, slot);
    if (loaded == 0) PlayChannel(channel, flags, priority, volume_mode, value, pan);
    return loaded;
  }
  s.container = kind != SoundKind::Riff;
  WaveLayout l;
  AdpcmHeader h;
  const bool header_ok = s.container
                             ? s.file.size >= kAdpcmHeaderSize && ReadInto(s.file, head + 4, 44) &&
                                   ParseAdpcmHeader(head, h) && (l = h.layout, true)
                             : s.file.size >= kWaveHeaderSize && ReadInto(s.file, head + 4, 40) &&
                                   ParseCanonicalHeader(head, l);
  if (!header_ok) Complain(name, "the header is cut short");
  if (!header_ok || !Playable(l, name)) {
    s = {};
    return -1;
  }
  c.duration = DurationOf(l.data_bytes, l.format.bytes_per_second);
  bool threaded = false;
  if (!s.container) {
    const std::uint32_t there = s.file.size - kWaveHeaderSize;
    if (l.data_bytes > there) Complain(name, "the data is shorter than its header says");
    s.data_size = std::min(l.data_bytes, there);
    std::vector<std::uint8_t> pcm(s.data_size);
    const std::uint32_t first = std::min(s.data_size, kRiffBlock);
    if (!ReadInto(s.file, pcm.data(), first)) {
      s = {};
      return -1;
    }
    s.remaining = s.data_size - first;
    s.write_offset = first;
    GiveBuffer(channel, std::move(pcm), l.format, first);
    if (s.remaining > 0) {
      const std::uint32_t blocks = (s.data_size + kRiffBlock - 1) / kRiffBlock;
      MixerSetNotifications(channel, Positions(kRiffNotifyEvery, blocks - 1));
      threaded = true;
    }
  } else if (h.effective != 8 || l.data_bytes < kAdpcmStreamMin) {
    s = {};
    archive::FileBuffer file;
    std::vector<std::uint8_t> image;
    if (!archive::LoadFileToBuffer(name, file, archive::kLoadRaw) ||
        !DecodeAdpcmImage(std::span<const std::uint8_t>(file.bytes.data(), file.size), name, image)) {
      return -1;
    }
    image.erase(image.begin(), image.begin() + kWaveHeaderSize);
    const std::size_t n = image.size();
    GiveBuffer(channel, std::move(image), l.format, n);
  } else {
    // Codec 8: the left codes from offset 48, the right ones data size / 8 bytes further.
    const std::uint32_t coded = s.file.size - kAdpcmHeaderSize;
    std::uint64_t size = std::min<std::uint64_t>(l.data_bytes, AdpcmMaxDecoded(8, coded)) / 4 * 4;
    if (size < l.data_bytes) Complain(name, "the ADPCM data is shorter than its header says");
    s.data_size = static_cast<std::uint32_t>(size);
    if (!archive::FileOpenOwnHandle(name, s.right)) {
      s = {};
      return -1;
    }
    // The second handle walks to the right channel's codes.
    std::uint64_t skip = kAdpcmHeaderSize + std::uint64_t{l.data_bytes} / 8;
    s.codes.resize(64 << 10);
    while (skip > 0) {
      const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(skip, s.codes.size()));
      if (s.right.file.Read(s.codes.data(), n) != n) break;
      skip -= n;
    }
    std::vector<std::uint8_t> pcm(s.data_size);
    s.remaining = s.data_size;
    GiveBuffer(channel, std::move(pcm), l.format, 0);
    ServeAdpcmBlock(channel, s, MixerStreamArea(channel), std::min(s.remaining, kAdpcmFirstCodes * 8));
    if (s.remaining > 0) {
      // A block every megabyte of playback keeps decoding ahead until the end.
      const std::uint32_t blocks = (s.remaining + kAdpcmBlock - 1) / kAdpcmBlock;
      MixerSetNotifications(channel, Positions(kAdpcmNotifyEvery, blocks));
      threaded = true;
    }
  }
  if (threaded) {
    MixerStreamArea(channel);
    c.thread = std::thread(&StreamThread, channel);
  } else {
    // Everything is in: nothing streams (the mixer must not wait for a thread).
    s.file.file.Close();
    s.right.file.Close();
    MixerStreamEnded(channel);
  }
  PlayChannel(channel, flags, priority, volume_mode, value, pan);
  return 0;
}

void PlayChannel(int channel, std::int32_t flags, std::int32_t priority, int mode, std::int32_t value,
                 std::int32_t pan) {
  if (!ValidChannel(channel)) return;
  if (s_pcm.state != kDeviceOn) {
    const bool pass = s_pcm.priority_mode == 0   ? priority >= s_pcm.priority_threshold
                      : s_pcm.priority_mode == 1 ? priority == s_pcm.priority_threshold
                                                 : false;
    if (!pass) return;
    PlaySlotImage(Ch(channel).slot, (flags & 1) != 0);
    s_pcm.fallback_channel = channel;
    return;
  }
  Channel& c = Ch(channel);
  if (!c.has_buffer) return;
  MixerSetVolume(channel, kSilence);
  c.volume.base = BaseVolume(mode, value);
  c.volume.mode = mode;
  c.volume.value = value;
  MixerPlay(channel, (flags & 1) != 0);
  ApplyVolume(channel);
  MixerSetPan(channel, pan);
}

void ApplyVolume(int channel) {
  if (!ValidChannel(channel) || s_pcm.state != kDeviceOn || !Ch(channel).has_buffer) return;
  const Channel& c = Ch(channel);
  const std::int64_t v = std::int64_t{c.volume.base} * c.volume.fader / 65536;
  std::int32_t attenuation;
  if (v < 100) {
    attenuation = kSilence;
  } else if (v < 1296) {
    attenuation = -4000;
  } else {
    const std::int64_t p = v * 100 / 65535;
    attenuation = static_cast<std::int32_t>(std::trunc(2000.0 * std::log10(static_cast<double>(p) / 100.0)));
  }
  if (c.local_focus && !s_pcm.active) attenuation = kSilence;
  MixerSetVolume(channel, attenuation);
}

void ApplyAllVolumes() {
  for (int i = 0; i < kChannelCount; ++i) ApplyVolume(i);
}

void FadeStep(bool active) {
  if (active != s_pcm.active) {
    s_pcm.active = active;
    ApplyAllVolumes();
  }
  for (int i = 0; i < kChannelCount; ++i) {
    ChannelVolume& v = Ch(i).volume;
    // A negative interval never fades.
    if (v.fade_countdown <= 0) continue;
    if (--v.fade_countdown != 0) continue;
    v.fade_countdown = v.fade_interval;
    const std::int64_t moved = std::int64_t{v.fader} + v.fade_step;
    const std::int64_t clamped = std::clamp<std::int64_t>(moved, 0, 65535);
    v.fader = static_cast<std::int32_t>(clamped);
    if (active) ApplyVolume(i);
    if (clamped != moved) {
      if (v.fade_end_mode == 0) {
        v.fade_countdown = 0;
      } else if (v.fade_end_mode == 1) {
        v.fade_countdown = 0;
        StopChannel(i);
      }
    }
  }
}

void StopChannel(int channel) {
  if (!ValidChannel(channel)) return;
  if (s_pcm.state == kDeviceOn) {
    if (!Ch(channel).has_buffer || !MixerPlaying(channel)) return;
    if (s_pcm.noise_wait > 0) {  // a negative wait would be weeks long as a clock span
      MixerSetVolume(channel, kSilence);
      // A busy wait: host waits may end early when an event arrives.
      platform::Host& host = platform::Active();
      const std::uint32_t until = host.Millis() + static_cast<std::uint32_t>(s_pcm.noise_wait);
      while (static_cast<std::int32_t>(until - host.Millis()) > 0) host.WaitUntil(until);
    }
    MixerStop(channel);
  } else if (s_pcm.fallback_channel == channel) {
    StopFallback();
  }
}

void StopAllChannels() {
  if (s_pcm.state != kDeviceOn) {
    StopFallback();
    return;
  }
  for (int i = 0; i < kChannelCount; ++i) StopChannel(i);
}

void ReleaseChannel(int channel) {
  if (!ValidChannel(channel) || s_pcm.state == kDeviceDisabled) return;
  StopChannel(channel);
  DropBuffer(channel);
  Channel& c = Ch(channel);
  if (c.kind == 2) s_pcm.slots[static_cast<std::size_t>(c.slot)].clear();
  c.kind = 0;
}

void ReleaseAllChannels() {
  for (int i = 0; i < kChannelCount; ++i) ReleaseChannel(i);
}

int DeviceInit() {
  if (s_pcm.state == kDeviceDisabled) return 1;
  if (s_pcm.state == kDeviceOn) return 1;  // a second init keeps the device it has
  if (!s_pcm.device_open) return 0;
  StopFallback();
  s_pcm.state = kDeviceOn;
  return 1;
}

void DeviceShutdown() {
  if (s_pcm.state != kDeviceOn) return;
  ReleaseAllChannels();
  s_pcm.state = kDeviceOff;
}

int DeviceState() { return s_pcm.state; }
bool SoundActive() { return s_pcm.active; }

std::int64_t ChannelDuration(int channel) {
  if (!ValidChannel(channel)) return 0;
  if (s_pcm.state == kDeviceOn) return Ch(channel).duration;
  return SlotDuration(Ch(channel).slot);
}

bool ChannelPlaying(int channel) {
  return ValidChannel(channel) && s_pcm.state == kDeviceOn && Ch(channel).has_buffer && MixerPlaying(channel);
}

std::int64_t SlotDuration(int slot) {
  if (!ValidSlot(slot)) return 0;
  const std::vector<std::uint8_t>& image = s_pcm.slots[static_cast<std::size_t>(slot)];
  if (image.size() < kWaveHeaderSize || std::memcmp(image.data(), "RIFF", 4) != 0 ||
      std::memcmp(image.data() + 36, "data", 4) != 0) {
    return 0;
  }
  return DurationOf(ReadU32(image.data() + 40), ReadU32(image.data() + 28));
}

std::span<const std::uint8_t> SlotImage(int slot) {
  if (!ValidSlot(slot)) return {};
  return s_pcm.slots[static_cast<std::size_t>(slot)];
}

void VolumeReset() {
  for (Channel& c : s_pcm.channels) {
    c.volume.mode = 0;
    c.volume.stored_volume = c.volume.base = c.volume.fader = 65535;
    c.volume.fade_step = c.volume.fade_interval = c.volume.fade_countdown = c.volume.fade_end_mode = 0;
  }
  for (VolumeSlot& v : s_pcm.volume_slots) {
    v.variable = -1;
    v.low = -1;
    v.flag = 0;
    v.label[0] = 0;
  }
}

void PlaySlotImage(int slot, bool loop) {
  if (!s_pcm.device_open) return;
  StopFallback();
  WaveLayout l;
  const std::span<const std::uint8_t> image = SlotImage(slot);
  if (!ParseSlotImage(image, l) || !l.format.Playable()) return;
  const std::span<const std::uint8_t> data = DataOf(image, l);
  MixerSetBuffer(kFallbackVoice, std::vector<std::uint8_t>(data.begin(), data.end()), l.format, data.size());
  MixerSetVolume(kFallbackVoice, 0);
  MixerSetPan(kFallbackVoice, 0);
  MixerPlay(kFallbackVoice, loop);
}

void StopFallback() {
  MixerStop(kFallbackVoice);
  s_pcm.fallback_channel = -1;
}

void SetPriorityFilter(std::int32_t mode, std::int32_t threshold) {
  s_pcm.priority_mode = mode;
  s_pcm.priority_threshold = threshold;
}

ChannelVolume& Volume(int channel) { return Ch(std::clamp(channel, 0, kChannelCount - 1)).volume; }
int ChannelKind(int channel) { return ValidChannel(channel) ? Ch(channel).kind : 0; }
int ChannelSlot(int channel) { return ValidChannel(channel) ? Ch(channel).slot : 0; }
VolumeSlot& VolumeSlotAt(int slot) {
  return s_pcm.volume_slots[static_cast<std::size_t>(std::clamp(slot, 0, kVolumeSlotCount - 1))];
}

std::int32_t Flag32k() { return s_pcm.flag_32k; }
void SetFlag32k(std::int32_t v) { s_pcm.flag_32k = v; }
std::int32_t Flag22k() { return s_pcm.flag_22k; }
void SetFlag22k(std::int32_t v) { s_pcm.flag_22k = v; }
std::int32_t StopInBackground() { return s_pcm.buffer_flags != kFlagsGlobalFocus ? 1 : 0; }
void SetStopInBackground(std::int32_t v) { s_pcm.buffer_flags = v != 0 ? kFlagsLocalFocus : kFlagsGlobalFocus; }
std::int32_t CooperativeLevel() { return s_pcm.cooperative; }
void SetCooperativeLevel(std::int32_t v) { s_pcm.cooperative = v; }
std::int32_t NoiseWait() { return s_pcm.noise_wait; }
void SetNoiseWait(std::int32_t v) { s_pcm.noise_wait = v; }
// libvorbisfile keeps no state between files; there is nothing to unload.
void UnloadOggDecoder() {}

}  // namespace sound
