// Our own mixer: the secondary buffers the four PCM channels play from, plus one voice for the
// fallback player, mixed into 44 100 Hz 16-bit stereo for the host's audio device.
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
#include <span>
#include <vector>

#include "platform/host.h"
#include "sound/formats.h"

namespace sound {

inline constexpr int kMixRate = 44100;
inline constexpr int kChannelVoices = 4;
inline constexpr int kFallbackVoice = 4;
inline constexpr int kVoiceCount = 5;
inline constexpr std::int32_t kSilence = -10000;

// The mixer as the host's audio source (pulled on the host's thread).
platform::AudioSource& MixerSource();
// Under the headless host the pull waits for streaming blocks it asked for.
void MixerSetDeterministic(bool on);

// Stops and empties every voice.
void MixerReset();
// Gives a voice a new buffer, stopped at position 0, with `filled` bytes valid (the rest is
// filled later by streaming). The buffer's format must be Playable().
void MixerSetBuffer(int voice, std::vector<std::uint8_t> pcm, const WaveFormat& format, std::size_t filled);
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
