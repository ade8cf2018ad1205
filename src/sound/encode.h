// Encoders for the sound formats the engine reads: the ADPCM container (every codec) and
// Ogg Vorbis. Used by the tools that build game data, and by tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sound/formats.h"

namespace sound {

// A whole ADPCM container (codec word, 44-byte header, codes) from 16-bit PCM: mono for codecs
// 0-4, interleaved stereo for 8, 9 and 12. Each code is the one that comes closest to the
// next sample.
std::vector<std::uint8_t> EncodeAdpcm(std::uint32_t codec, std::span<const std::int16_t> pcm, std::uint32_t rate);

// An Ogg Vorbis stream of interleaved 16-bit PCM at quality 0.1 .. 1.0 (empty on failure).
std::vector<std::uint8_t> EncodeOggVorbis(std::span<const std::int16_t> pcm, int channels, std::uint32_t rate,
                                          float quality = 0.4f);

// A canonical 44-byte WAVE file of 16-bit PCM.
std::vector<std::uint8_t> MakeWave(std::span<const std::int16_t> pcm, int channels, std::uint32_t rate);

// A note of a standard MIDI file: times in ticks of 480 a quarter note.
struct MidiNote {
  std::uint32_t start = 0, length = 0;
  std::uint8_t channel = 0, key = 60, velocity = 100;
};
// A format-0 standard MIDI file: the tempo (microseconds a quarter note), one program per
// channel 0-15 (-1: none) and the notes.
std::vector<std::uint8_t> MakeMidi(std::uint32_t tempo, std::span<const std::int16_t> programs,
                                   std::span<const MidiNote> notes);

}  // namespace sound
