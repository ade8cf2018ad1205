#include "sound/mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace sound {
namespace {

constexpr std::uint64_t kOne = 1ull << 32;  // one frame in 32.32 fixed point
constexpr std::size_t kChunk = 256;         // frames mixed at a time into the accumulator

struct Voice {
  std::vector<std::uint8_t> data;  // the buffer's bytes
  WaveFormat format;               // of the bytes (Playable)
  std::uint64_t frames = 0;        // whole frames in the buffer
  std::uint64_t filled_frames = 0; // frames valid so far (streaming fills the rest later)
  std::uint64_t pos = 0;           // play position, frames in 32.32 fixed point
  std::uint64_t step = 0;          // position advance per output frame
  bool playing = false;
  bool loop = false;
  std::int32_t volume = kSilence;  // attenuation, hundredths of a decibel
  std::int32_t pan = 0;            // -10000 (left only) .. 10000 (right only)
  std::int32_t gain_left = 0;      // 16.16 gains from volume and pan
  std::int32_t gain_right = 0;
  std::vector<std::uint32_t> notify;  // next-block positions, bytes, increasing
  std::size_t next_notify = 0;        // the first position not yet passed
  unsigned raised = 0;             // next-block events raised
  unsigned taken = 0;              // of them, taken by the streaming thread
  unsigned served = 0;             // of them, served (the block is in)
  bool stopped_event = false;      // the buffer stopped since the thread last looked
  bool streaming = false;          // a streaming thread works on this voice
  std::shared_ptr<Generator> generator;  // renders the voice's frames in place of `data`
};

struct Mixer {
  std::mutex lock;                 // guards every voice
  std::condition_variable events;  // stream events raised and served
  std::array<Voice, kVoiceCount> voices;
  bool deterministic = false;      // the pull waits for blocks it asked for (headless)
  std::array<std::uint32_t, kFamilyCount> family_gain{65535, 65535, 65535, 65535};  // linear
};
Mixer s_mixer;

std::int32_t Gain(std::int32_t hundredths_db) {
  if (hundredths_db <= kSilence) return 0;
  if (hundredths_db >= 0) return 65536;
  return static_cast<std::int32_t>(std::lround(65536.0 * std::pow(10.0, hundredths_db / 2000.0)));
}

Family FamilyOf(const Voice& v);

// The voice's own gain times its family's and the main family's (exact at full gain).
std::int32_t Scaled(std::int32_t gain, const Voice& v) {
  const std::int64_t family = s_mixer.family_gain[static_cast<std::size_t>(FamilyOf(v))];
  const std::int64_t main = s_mixer.family_gain[0];
  return static_cast<std::int32_t>(gain * family / 65535 * main / 65535);
}

void UpdateGains(Voice& v) {
  v.gain_left = Scaled(Gain(v.volume - std::max(0, v.pan)), v);
  v.gain_right = Scaled(Gain(v.volume - std::max(0, -v.pan)), v);
}

void StopLocked(Voice& v) {
  if (v.playing) v.stopped_event = true;
  v.playing = false;
}

template <int Bits>
inline std::int32_t SampleAt(const std::uint8_t* p) {
  if constexpr (Bits == 16) {
    std::int16_t s;
    std::memcpy(&s, p, 2);
    return s;
  } else {
    return (static_cast<std::int32_t>(*p) - 128) << 8;
  }
}

// One frame's left and right samples; frames not yet filled are silence.
template <int Bits, int Channels>
inline void FrameAt(const Voice& v, std::uint64_t frame, std::int32_t& l, std::int32_t& r) {
  if (frame >= v.filled_frames) {
    l = r = 0;
    return;
  }
  const std::uint8_t* p = v.data.data() + frame * (Bits / 8) * Channels;
  l = SampleAt<Bits>(p);
  r = Channels == 2 ? SampleAt<Bits>(p + Bits / 8) : l;
}

// Mixes up to `count` frames of the voice into the accumulator; stops it at the end.
template <int Bits, int Channels>
void MixVoice(Voice& v, std::int32_t* acc, std::size_t count) {
  const std::int64_t gl = v.gain_left, gr = v.gain_right;
  const bool unit = v.step == kOne && (v.pos & (kOne - 1)) == 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t frame = v.pos >> 32;
    if (frame >= v.frames) {
      if (!v.loop || v.frames == 0) {
        StopLocked(v);
        v.pos = v.frames << 32;
        return;
      }
      v.pos %= v.frames << 32;  // more than once round when a short buffer plays fast
      frame = v.pos >> 32;
    }
    std::int32_t l, r;
    FrameAt<Bits, Channels>(v, frame, l, r);
    if (!unit) {
      // Linear interpolation towards the next frame (the first one again at a loop's seam).
      std::uint64_t next = frame + 1;
      if (next >= v.frames) next = v.loop ? 0 : frame;
      std::int32_t l2, r2;
      FrameAt<Bits, Channels>(v, next, l2, r2);
      const std::int64_t t = static_cast<std::int64_t>((v.pos >> 16) & 0xFFFF);
      l += static_cast<std::int32_t>(((l2 - l) * t) >> 16);
      r += static_cast<std::int32_t>(((r2 - r) * t) >> 16);
    }
    acc[2 * i] += static_cast<std::int32_t>((l * gl) >> 16);
    acc[2 * i + 1] += static_cast<std::int32_t>((r * gr) >> 16);
    v.pos += v.step;
  }
}

// Raises the next-block events for the positions the voice has passed.
void CheckNotifications(Voice& v) {
  const std::uint64_t byte = (v.pos >> 32) * v.format.block_align;
  while (v.next_notify < v.notify.size() && byte >= v.notify[v.next_notify]) {
    ++v.next_notify;
    ++v.raised;
  }
}

// A looping voice's position goes back into the buffer at the end of each pull, so that
// mixing and skipping leave the same state.
void WrapLoop(Voice& v) {
  if (v.playing && v.loop && v.frames > 0 && (v.pos >> 32) >= v.frames) v.pos %= v.frames << 32;
}

// Renders a generator's frames into the accumulator (`acc` nullptr: rendered and dropped).
void MixGenerator(Voice& v, std::int32_t* acc, std::size_t count) {
  std::array<std::int16_t, 2 * kChunk> frames;
  while (count > 0 && v.playing) {
    const std::size_t want = std::min(count, kChunk);
    const std::size_t got = std::min(want, v.generator->Render(frames.data(), want));
    if (acc) {
      for (std::size_t i = 0; i < got; ++i) {
        acc[2 * i] += static_cast<std::int32_t>((frames[2 * i] * std::int64_t{v.gain_left}) >> 16);
        acc[2 * i + 1] += static_cast<std::int32_t>((frames[2 * i + 1] * std::int64_t{v.gain_right}) >> 16);
      }
      acc += 2 * got;
    }
    if (got < want) StopLocked(v);
    count -= want;
  }
}

void MixChunk(std::int32_t* acc, std::size_t count) {
  for (Voice& v : s_mixer.voices) {
    if (!v.playing) continue;
    if (v.generator) {
      MixGenerator(v, acc, count);
      continue;
    }
    const int key = v.format.bits * 10 + v.format.channels;
    switch (key) {
      case 161: MixVoice<16, 1>(v, acc, count); break;
      case 162: MixVoice<16, 2>(v, acc, count); break;
      case 81: MixVoice<8, 1>(v, acc, count); break;
      default: MixVoice<8, 2>(v, acc, count); break;
    }
    WrapLoop(v);
    CheckNotifications(v);
  }
}

// Moves a voice on by `count` output frames without mixing: where MixVoice would leave it.
void SkipVoice(Voice& v, std::uint64_t count) {
  if (count == 0) return;
  using Wide = unsigned __int128;
  const Wide end = Wide{v.frames} << 32;
  const Wide last = Wide{v.pos} + Wide{v.step} * (count - 1);  // the position of the last frame
  if (!v.loop || v.frames == 0) {
    if (last >= end) {
      StopLocked(v);
      v.pos = v.frames << 32;
      return;
    }
    v.pos = static_cast<std::uint64_t>(last + v.step);
    return;
  }
  v.pos = static_cast<std::uint64_t>((last + v.step) % end);
}

bool WaitingOnStreams() {
  for (const Voice& v : s_mixer.voices) {
    if (v.streaming && (v.served < v.raised || v.stopped_event)) return true;
  }
  return false;
}

class Source final : public platform::AudioSource {
 public:
  void Skip(std::size_t frames) override {
    std::unique_lock<std::mutex> hold(s_mixer.lock);
    for (Voice& v : s_mixer.voices) {
      if (!v.playing) continue;
      if (v.generator) {
        // A synthesiser's state moves on only by rendering.
        for (std::size_t left = frames; left > 0 && v.playing;) {
          const std::size_t n = std::min(left, kChunk);
          MixGenerator(v, nullptr, n);
          left -= n;
        }
        continue;
      }
      SkipVoice(v, frames);
      CheckNotifications(v);
    }
    s_mixer.events.notify_all();
    if (s_mixer.deterministic) s_mixer.events.wait(hold, [] { return !WaitingOnStreams(); });
  }
  void Mix(std::int16_t* out, std::size_t frames) override {
    std::unique_lock<std::mutex> hold(s_mixer.lock);
    while (frames > 0) {
      std::array<std::int32_t, 2 * kChunk> acc{};
      const std::size_t n = std::min(frames, kChunk);
      MixChunk(acc.data(), n);
      for (std::size_t i = 0; i < 2 * n; ++i) {
        out[i] = static_cast<std::int16_t>(std::clamp(acc[i], -32768, 32767));
      }
      out += 2 * n;
      frames -= n;
      bool raised = false;
      for (const Voice& v : s_mixer.voices) raised |= v.streaming && (v.taken < v.raised || v.stopped_event);
      if (raised) s_mixer.events.notify_all();
      if (s_mixer.deterministic) s_mixer.events.wait(hold, [] { return !WaitingOnStreams(); });
    }
  }
};
Source s_source;

Family FamilyOf(const Voice& v) {
  const auto index = &v - s_mixer.voices.data();
  if (index == kCdVoice) return Family::Cd;
  if (index == kMidiVoice) return Family::Midi;
  return Family::Wave;
}

Voice& At(int voice) { return s_mixer.voices[static_cast<std::size_t>(std::clamp(voice, 0, kVoiceCount - 1))]; }

}  // namespace

platform::AudioSource& MixerSource() { return s_source; }

void MixerSetDeterministic(bool on) {
  std::lock_guard<std::mutex> hold(s_mixer.lock);
  s_mixer.deterministic = on;
}

void MixerSetFamilyGain(Family family, std::uint32_t value) {
  std::lock_guard<std::mutex> hold(s_mixer.lock);
  s_mixer.family_gain[static_cast<std::size_t>(family)] = std::min<std::uint32_t>(value, 65535);
  for (Voice& v : s_mixer.voices) UpdateGains(v);
}

std::uint32_t MixerFamilyGain(Family family) {
  std::lock_guard<std::mutex> hold(s_mixer.lock);
  return s_mixer.family_gain[static_cast<std::size_t>(family)];
}

void MixerReset() {
  for (int i = 0; i <= kFallbackVoice; ++i) MixerFreeBuffer(i);
}

void MixerSetBuffer(int voice, std::vector<std::uint8_t> pcm, const WaveFormat& format, std::size_t filled) {
  std::unique_lock<std::mutex> hold(s_mixer.lock);
  Voice& v = At(voice);
  StopLocked(v);
  v.data.swap(pcm);
  v.format = format;
  const std::size_t block = std::max<std::size_t>(1, format.block_align);
  v.frames = v.data.size() / block;
  v.filled_frames = std::min(filled, v.data.size()) / block;
  v.pos = 0;
  v.step = (std::uint64_t{format.rate} << 32) / kMixRate;
  v.loop = false;
  v.notify.clear();
  v.next_notify = 0;
  v.raised = v.taken = v.served = 0;
  v.stopped_event = false;
  hold.unlock();
  // The old buffer is freed here, outside the lock.
}

std::shared_ptr<Generator> MixerSetGenerator(int voice, std::shared_ptr<Generator> generator) {
  std::lock_guard<std::mutex> hold(s_mixer.lock);
  Voice& v = At(voice);
  StopLocked(v);
  v.generator.swap(generator);
  return generator;
}

void MixerFreeBuffer(int voice) {
  std::vector<std::uint8_t> old;
  std::vector<std::uint32_t> old_notify;
  std::shared_ptr<Generator> old_generator;
  {
    std::lock_guard<std::mutex> hold(s_mixer.lock);
    Voice& v = At(voice);
    StopLocked(v);
    old_generator.swap(v.generator);
    old.swap(v.data);
    old_notify.swap(v.notify);
    v.frames = v.filled_frames = 0;
    v.pos = 0;
  }
  s_mixer.events.notify_all();
}

bool MixerHasBuffer(int voice) {
  std::lock_guard<std::mutex> hold(s_mixer.lock);
  return !At(voice).data.empty();
}

void MixerPlay(int voice, bool loop) {
  std::lock_guard<std::mutex> hold(s_mixer.lock);
  Voice& v = At(voice);
  if (v.data.empty() && !v.generator) return;
  v.loop = loop;
  // A buffer that played to its end starts again from its first byte.
  if ((v.pos >> 32) >= v.frames) v.pos = 0;
  v.playing = true;
  v.stopped_event = false;
}

void MixerStop(int voice) {
  {
    std::lock_guard<std::mutex> hold(s_mixer.lock);
    StopLocked(At(voice));
  }
  s_mixer.events.notify_all();
}

bool MixerPlaying(int voice) {
  std::lock_guard<std::mutex> hold(s_mixer.lock);
  return At(voice).playing;
}

void MixerSetVolume(int voice, std::int32_t hundredths_db) {
  std::lock_guard<std::mutex> hold(s_mixer.lock);
  Voice& v = At(voice);
  v.volume = std::clamp(hundredths_db, kSilence, 0);
  UpdateGains(v);
}

void MixerSetPan(int voice, std::int32_t pan) {
  std::lock_guard<std::mutex> hold(s_mixer.lock);
  Voice& v = At(voice);
  v.pan = std::clamp(pan, -10000, 10000);
  UpdateGains(v);
}

std::int32_t MixerVolume(int voice) {
  std::lock_guard<std::mutex> hold(s_mixer.lock);
  return At(voice).volume;
}

std::size_t MixerPosition(int voice) {
  std::lock_guard<std::mutex> hold(s_mixer.lock);
  const Voice& v = At(voice);
  return static_cast<std::size_t>(std::min(v.pos >> 32, v.frames) * v.format.block_align);
}

std::uint8_t* MixerStreamArea(int voice) {
  std::lock_guard<std::mutex> hold(s_mixer.lock);
  Voice& v = At(voice);
  v.streaming = true;
  return v.data.data();
}

std::uint8_t* MixerFillArea(int voice) {
  std::lock_guard<std::mutex> hold(s_mixer.lock);
  return At(voice).data.data();
}

void MixerSetNotifications(int voice, std::span<const std::uint32_t> positions) {
  std::vector<std::uint32_t> list(positions.begin(), positions.end());
  std::lock_guard<std::mutex> hold(s_mixer.lock);
  Voice& v = At(voice);
  v.notify.swap(list);
  v.next_notify = 0;
  v.raised = v.taken = v.served = 0;
}

void MixerPublish(int voice, std::size_t filled) {
  std::lock_guard<std::mutex> hold(s_mixer.lock);
  Voice& v = At(voice);
  const std::size_t block = std::max<std::size_t>(1, v.format.block_align);
  v.filled_frames = std::max<std::uint64_t>(v.filled_frames, std::min(filled, v.data.size()) / block);
}

StreamEvent MixerWaitStreamEvent(int voice) {
  std::unique_lock<std::mutex> hold(s_mixer.lock);
  Voice& v = At(voice);
  s_mixer.events.wait(hold, [&] { return v.stopped_event || v.taken < v.raised || v.data.empty(); });
  if (v.stopped_event || v.data.empty()) {
    v.stopped_event = false;
    return StreamEvent::Stopped;
  }
  ++v.taken;
  return StreamEvent::NextBlock;
}

void MixerStreamServed(int voice) {
  {
    std::lock_guard<std::mutex> hold(s_mixer.lock);
    Voice& v = At(voice);
    v.served = v.taken;
  }
  s_mixer.events.notify_all();
}

void MixerStreamEnded(int voice) {
  {
    std::lock_guard<std::mutex> hold(s_mixer.lock);
    Voice& v = At(voice);
    v.streaming = false;
    v.served = v.taken = v.raised;
  }
  s_mixer.events.notify_all();
}

void MixerCancelStream(int voice) {
  {
    std::lock_guard<std::mutex> hold(s_mixer.lock);
    Voice& v = At(voice);
    StopLocked(v);
    if (v.streaming) v.stopped_event = true;
  }
  s_mixer.events.notify_all();
}

}  // namespace sound
