// Our own mixer: the secondary buffers the four PCM channels play from, plus one voice for the
// fallback player and three for CD audio, MIDI and movies, mixed into 44 100 Hz 16-bit stereo for the host's audio device.
//
// The host pulls frames on its own thread (AudioSource). Everything a voice holds is guarded
// by one lock; the pulling thread never allocates, reads files or waits, except under the
// headless host, where the pull waits for a streaming block it has just asked for so that
// rendering stays the same from run to run.
//
// A voice plays its buffer from the current position (stopping keeps it; nothing rewinds but
// a new buffer), at the buffer's own rate, looping when asked. Volume is an attenuation in
// hundredths of a decibel (0 full, -10000 silent); pan likewise (negative: the right side is
// attenuated, positive: the left). Streaming buffers are filled up to a mark; bytes past it
// play as silence. Notification positions raise the voice's next-block event when the play
// position passes them; a stop raises the stopped event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/host.h"
#include "sound/formats.h"

namespace sound {

inline constexpr int kMixRate = 44100;
inline constexpr int kChannelVoices = 4;
inline constexpr int kFallbackVoice = 4;
inline constexpr int kCdVoice = 5;     // CD audio from ripped tracks
inline constexpr int kMidiVoice = 6;   // the MIDI synthesiser's output
inline constexpr int kMovieVoice = 7;  // a movie's sound track
inline constexpr int kVoiceCount = 8;
inline constexpr std::int32_t kSilence = -10000;

// The four families of sources whose volume the engine steers as a whole: everything (main),
// CD audio, MIDI and wave (the PCM channels, the fallback player and movies' sound).
enum class Family : int { Main = 0, Cd = 1, Midi = 2, Wave = 3 };
inline constexpr int kFamilyCount = 4;
// A family's linear gain, 0 … 65535 (full, the start value); it multiplies its voices' own gains.
void MixerSetFamilyGain(Family family, std::uint32_t value);
std::uint32_t MixerFamilyGain(Family family);

// The mixer as the host's audio source (pulled on the host's thread).
platform::AudioSource& MixerSource();
// Under the headless host the pull waits for streaming blocks it asked for.
void MixerSetDeterministic(bool on);

// Stops and empties the voices of the PCM channels and the fallback player (the media voices
// belong to their players, whose threads may still write into them).
void MixerReset();
// Gives a voice a new buffer, stopped at position 0, with `filled` bytes valid (the rest is
// filled later by streaming). The buffer's format must be Playable().
void MixerSetBuffer(int voice, std::vector<std::uint8_t> pcm, const WaveFormat& format, std::size_t filled);
// A source of frames rendered as the voice plays (a synthesiser), called on the pulling
// thread under the mixer's lock: it writes up to `frames` 44 100 Hz 16-bit stereo frames and
// returns how many; fewer means it has ended, and the voice stops there.
class Generator {
 public:
  virtual ~Generator() = default;
  virtual std::size_t Render(std::int16_t* out, std::size_t frames) = 0;
};
// Gives a voice a generator in place of a buffer, stopped; MixerPlay starts it. The old
// generator, if any, is handed back so that it is destroyed outside the lock.
std::shared_ptr<Generator> MixerSetGenerator(int voice, std::shared_ptr<Generator> generator);
// Empties a voice (stops it first).
void MixerFreeBuffer(int voice);
bool MixerHasBuffer(int voice);
void MixerPlay(int voice, bool loop);
void MixerStop(int voice);
bool MixerPlaying(int voice);
void MixerSetVolume(int voice, std::int32_t hundredths_db);
void MixerSetPan(int voice, std::int32_t pan);
std::int32_t MixerVolume(int voice);
// Play position in bytes.
std::size_t MixerPosition(int voice);

// --- streaming ---
// Where the streaming thread writes: the voice's buffer (valid until the voice is freed,
// which waits for the thread first).
std::uint8_t* MixerStreamArea(int voice);
// Where a media player's decoder writes: the voice's buffer (valid until the voice gets a new
// buffer or is freed); MixerPublish marks what is valid. No streaming events are involved.
std::uint8_t* MixerFillArea(int voice);
// Byte positions that raise the next-block event, in increasing order.
void MixerSetNotifications(int voice, std::span<const std::uint32_t> positions);
// Marks bytes up to `filled` as valid.
void MixerPublish(int voice, std::size_t filled);
enum class StreamEvent { NextBlock, Stopped };
// Waits for the voice's next event (streaming thread only).
StreamEvent MixerWaitStreamEvent(int voice);
// The streaming thread has finished serving the event it waited for, or has ended.
void MixerStreamServed(int voice);
void MixerStreamEnded(int voice);
// Raises the stopped event whether or not the voice plays, so that its thread ends.
void MixerCancelStream(int voice);

}  // namespace sound
