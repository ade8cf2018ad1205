// Rectangle transfers between windows: the keyed copy every module uses, and the per-pixel
// kernels of the copy library (0x0D1).
//
// Clipping: a copy works on the offsets (i, j), 0 <= i < w, 0 <= j < h, for which every
// rectangle it touches lies inside its picture; a rectangle that reaches outside one
// picture is cut on that side for all of them alike, so source and destination stay aligned.
//
// Lookup tables (built at start-up and by RuntimeReset):
//   brightness[f][v]  f < 128: (f * v) >> 7;  f >= 128: v + ((f - 128) * (255 - v)) >> 7;
//                     f = 0 -> 0, f = 128 -> v, f = 255 -> 255
//   blend[a][d]       (d * a) / 256 truncated toward zero, d = -255..255, kept modulo 256;
//                     a blend gives base + blend[a][other - base] modulo 256 per channel
#pragma once

#include <cstdint>
#include <initializer_list>

#include "graphics/window.h"

namespace graphics {

// Builds the brightness and blend tables.
void BuildCopyTables();
std::uint8_t Brightness(int factor, int value);
std::uint8_t BlendDelta(int level, int difference);  // blend[level][difference], modulo 256

// The core copy. key -1 = opaque. For a 24-bit source an RGB key (top byte 0) is the colour
// 0x00BBGGRR, an index key 0-63 the ScriptPalette colour of that entry; other keys are
// opaque. For an 8-bit source the key is the low byte. Returns 1 when a pattern reveal was
// started (the caller yields), else 0.
int CopyRect(int pattern, std::int32_t key, bool key_is_rgb, const GraphicWindow& source, std::int32_t sx,
             std::int32_t sy, std::int32_t w, std::int32_t h, GraphicWindow& dest, std::int32_t dx, std::int32_t dy,
             bool present);

// The transparent colour of a copy: an 8-bit source compares indices, a 24-bit one blue,
// green, red (resolved as CopyRect does).
struct CopyKey {
  bool keyed = false;
  std::uint8_t index = 0;
  std::uint8_t bgr[3] = {0, 0, 0};
};
CopyKey ResolveCopyKey(std::int32_t key, bool key_is_rgb, int source_depth);
// One pixel of a copy with CopyRect's rules: key pixels are skipped, an 8-bit source into a
// 24-bit picture goes through the ScriptPalette. The caller has refused 24 into 8.
void CopyPixel(const CopyKey& key, const Picture& source, std::int32_t sx, std::int32_t sy, Picture& dest,
               std::int32_t dx, std::int32_t dy);

// An origin inside a picture that takes part in a copy.
struct Origin {
  const Picture* picture;
  std::int32_t x, y;
};
// Cuts w x h so that every origin's rectangle lies inside its picture, moving all origins
// alike; false when nothing is left.
bool ClipTogether(std::int32_t& w, std::int32_t& h, std::initializer_list<Origin*> origins);

// Row kernels (n bytes or pixels; exposed for tests and benchmarks).
void CopyRow(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes);
// 8-bit keyed: bytes equal to key are skipped.
void CopyRowKeyed8(std::uint8_t* dst, const std::uint8_t* src, std::size_t n, std::uint8_t key);
// 24-bit: out = a + blend[level of the channel][b - a]; levels blue, green, red.
void BlendRow24(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels,
                const std::uint8_t levels[3]);
// Per byte: out = fresh + trunc((old - fresh) * level / 256), a level 0-256 for every byte
// (0 gives fresh, 256 old). out may be fresh or old.
void BlendBytesByLevel(std::uint8_t* out, const std::uint8_t* fresh, const std::uint8_t* old,
                       const std::uint16_t* levels, std::size_t bytes);
// 24-bit: out = brightness[factor of the channel][src].
void BrightnessRow24(std::uint8_t* out, const std::uint8_t* src, std::size_t pixels, const std::uint8_t factors[3]);

}  // namespace graphics
