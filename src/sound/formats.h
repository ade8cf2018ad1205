// Sound file formats, each a pure function from bytes to PCM, bounded by its input.
//
// WAVE image (the canonical header the loaders read; slot images may carry an 18-byte fmt):
//   0 "RIFF"   4 u32 size - 8   8 "WAVE"   12 "fmt "   16 u32 fmt size (16 or 18)
//   20 u16 format tag   22 u16 channels   24 u32 rate   28 u32 bytes per second
//   32 u16 block align  34 u16 bits       [36 u16 extension size when fmt size is 18]
//   then "data", u32 data bytes, the data.
// OGG: data starting "Ogg" or "hOg" is Ogg Vorbis; in a slot it becomes a 46-byte header
//   (fmt size 18, extension 0) and 16-bit interleaved PCM.
// ADPCM container (neither OGG nor RIFF):
//   0 u32 codec   4 a 44-byte canonical header of the decoded sound (its data bytes at 44 are
//   the decoded size)   48 the coded data.
//   codec 0, 1: Yamaha, high nibble first, mono 16-bit     2: OKI, low nibble first, mono 16-bit
//         3: OKI, low nibble first, mono 8-bit unsigned    4: Yamaha, prefix code, mono 16-bit
//         8: Yamaha, high nibble first, stereo 16-bit      9: the same, stereo 8-bit unsigned
//        12: Yamaha, prefix code, stereo 16-bit            any other number: as codec 0
//   Stereo codes hold every left code first, then every right code, in one stream; each
//   channel starts afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sound {

inline constexpr std::size_t kWaveHeaderSize = 44;
inline constexpr std::size_t kOggSlotHeaderSize = 46;
inline constexpr std::size_t kAdpcmHeaderSize = 48;
// No sound a game ships decodes to more than this; larger claims are bad files.
inline constexpr std::uint64_t kMaxDecodedBytes = 1ull << 30;

struct WaveFormat {
  std::uint16_t tag = 0;           // 1 = PCM
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;          // frames a second
  std::uint32_t bytes_per_second = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits = 0;
  // The mixer plays PCM of 8 or 16 bits, mono or stereo, with a consistent block size.
  bool Playable() const;
};

// Where a sound's samples are inside an image.
struct WaveLayout {
  WaveFormat format;
  std::size_t data_offset = 0;   // first data byte
  std::uint32_t data_bytes = 0;  // as the header says (may run past the image: check it)
};

enum class SoundKind { Ogg, Riff, Adpcm };
SoundKind KindOf(std::span<const std::uint8_t> bytes);

std::uint32_t ReadU32(const std::uint8_t* p);
std::uint16_t ReadU16(const std::uint8_t* p);
void PutU32(std::uint8_t* p, std::uint32_t v);
void PutU16(std::uint8_t* p, std::uint16_t v);

// The canonical 44-byte header (no chunk walk), as a file is read straight into a channel.
bool ParseCanonicalHeader(std::span<const std::uint8_t> header, WaveLayout& out);
// A slot image: fmt size 16 or 18 at offset 16, then the "data" tag and size after it.
bool ParseSlotImage(std::span<const std::uint8_t> image, WaveLayout& out);
// Writes a 44-byte canonical header (or the 46-byte one with fmt size 18).
void WriteWaveHeader(std::uint8_t* out, const WaveFormat& format, std::uint32_t data_bytes, bool fmt18);

// --- OGG Vorbis ---
struct OggInfo {
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint64_t decoded_bytes = 0;  // 16-bit interleaved PCM
};
// Reads the stream's shape; false when it is not a Vorbis stream we can play.
bool OggProbe(std::span<const std::uint8_t> bytes, OggInfo& out, std::string& error);
// Decodes into `out` (exactly out.size() bytes: short streams leave silence behind, long
// ones stop there). False when the stream breaks before its end.
bool OggDecode(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> out, std::string& error);

// --- the ADPCM container ---
struct AdpcmHeader {
  std::uint32_t codec = 0;        // as stored
  std::uint32_t effective = 0;    // the codec it is decoded as
  WaveLayout layout;              // the decoded sound (data_offset relative to the 44 bytes)
};
bool ParseAdpcmHeader(std::span<const std::uint8_t> bytes, AdpcmHeader& out);
// Bytes per decoded sample (mono) or frame (stereo), and whether the codec is stereo.
std::uint32_t AdpcmFrameBytes(std::uint32_t codec);
bool AdpcmStereo(std::uint32_t codec);
// The decoded bytes the coded data can produce at most (bounds a header's claim).
std::uint64_t AdpcmMaxDecoded(std::uint32_t codec, std::size_t coded_bytes);
// Decodes codes into `out` (its size is the decoded size). Returns the bytes of `out` that
// codes reached; the rest is silence.
std::size_t AdpcmDecode(std::uint32_t codec, std::span<const std::uint8_t> coded, std::span<std::uint8_t> out);

// One channel's Yamaha decoder, for streaming a stereo file in blocks.
struct YamahaState {
  std::int32_t predictor = 0;
  std::int32_t step = 127;
};
struct OkiState {
  std::int32_t predictor = 0;  // 10 bits
  std::int32_t index = 0;      // into the 49-entry step table
};
// One code through a decoder; returns the 16-bit sample.
std::int32_t YamahaNext(YamahaState& state, unsigned code);
std::int32_t OkiNext(OkiState& state, unsigned code);

// Decodes the nibbles of `coded` (high nibble first) into every `stride`-th 16-bit sample of
// `out`, for as many samples as both allow; returns the samples written.
std::size_t YamahaDecodeNibbles(YamahaState& state, std::span<const std::uint8_t> coded,
                                std::int16_t* out, std::size_t samples, std::size_t stride);

// --- rate conversion for the fallback player (44-byte images only) ---
// 32 000 Hz to 44 100 Hz by repeating the nearest frame; 22 050 Hz by writing every frame twice.
std::vector<std::uint8_t> Convert32kTo44k(std::span<const std::uint8_t> image);
std::vector<std::uint8_t> Convert22kTo44k(std::span<const std::uint8_t> image);

}  // namespace sound
