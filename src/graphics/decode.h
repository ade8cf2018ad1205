// Picture decoders: pure functions from the bytes of a file to a DecodedPicture.
//
// Every decoder reads its input through bounds-checked accessors: bytes past the end of the
// input read as 0, as the 8192 zero bytes the loader keeps behind every file would, and a
// stream that runs more than those 8192 bytes past its end stops decoding. Pixels are only
// ever written inside the DecodedPicture; placing them into a window (keys, palette offsets,
// clipping) is the caller's business (graphics/loadgrph.h).
//
// Formats, in the order of the functions below:
//   packed 256-colour   header, 256 palette entries, bit stream over a 4096-byte history ring
//   packed 16-colour    header, optional 16-colour palette block, bit stream with
//                       move-to-front colour codes over the same ring
//   .pt1                24-bit pictures: LZSS BGR (type 0), LZSS grey (type 1) or a
//                       predictive bit code (type 2)
//   BMP                 uncompressed 1-, 4-, 8- and 24-bit bitmaps, bottom-up or top-down
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace graphics {

// Pictures larger than this many pixels are refused rather than allocated.
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 26;

enum class DecodeStatus : std::uint8_t {
  Ok,
  BadVersion,   // .pt1 type above 2
  BadPlanes,    // BMP plane count not 1 (8-bit loader only)
  BadBitCount,  // BMP bit count the loader does not take
  Compressed,   // BMP compression other than 0
  BadSize,      // dimensions that cannot be a picture, or above the pixel limit
  NotBitmap,    // no "BM" signature where one is required
};

struct DecodedPicture {
  std::int32_t width = 0, height = 0;   // 0 x 0 when the file describes an empty picture
  int depth = 8;                        // bits per pixel in `pixels`: 8 or 24
  bool grey = false;                    // 8-bit grey levels (.pt1 type 1), not palette indices
  // Rows of width * depth / 8 bytes without padding, top row first; 24-bit pixels are blue,
  // green, red.
  std::vector<std::uint8_t> pixels;
  // Pixels decoded, counted in row order from the top-left. A stream that ends early leaves
  // the rest 0; callers draw only the first `valid` pixels.
  std::int64_t valid = 0;
  // Colour table: 256 entries of blue, green, red, reserved; stored[i] when the file sets
  // entry i (packed formats may leave entries out), and palette_size entries in the table.
  std::array<std::uint8_t, 1024> palette{};
  std::array<bool, 256> stored{};
  int palette_size = 0;
  std::int32_t x = 0, y = 0;            // position stored in the file, in pixels
  // Size as the file states it (reported to scripts; may be 0 or negative in a .pt1 file,
  // which then draws nothing).
  std::int32_t stored_width = 0, stored_height = 0;
  // Transparent value stored in the file: a pixel index for the packed formats (0xFF or
  // 0xFFFF = none), 0x00RRGGBB for .pt1. BMP files have none.
  std::uint32_t key = 0xFFFFFFFF;
  std::int32_t type = 0;                // .pt1 type (0, 1, 2)
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::Ok;
  DecodedPicture picture;
  bool ok() const { return status == DecodeStatus::Ok; }
};

using Bytes = std::span<const std::uint8_t>;

DecodeResult DecodePic256(Bytes file, std::int64_t max_pixels = kMaxPicturePixels);
DecodeResult DecodePic16(Bytes file, std::int64_t max_pixels = kMaxPicturePixels);
DecodeResult DecodePt1(Bytes file, std::int64_t max_pixels = kMaxPicturePixels);

// A bitmap given as its info header (BITMAPINFOHEADER or the 12-byte core header, followed by
// its colour table) and its pixel bits, as a file holds them or a plug-in returns them.
// Takes bit counts 1, 4, 8 and 24 without compression; palettized bits keep their indices and
// the colour table (2, 16 or 256 entries, missing entries black).
DecodeResult DecodeBitmap(Bytes info, Bytes bits, std::int64_t max_pixels = kMaxPicturePixels);
// A whole BMP file ("BM", file header, info header, bits at the pixel-data offset).
DecodeResult DecodeBmp(Bytes file, std::int64_t max_pixels = kMaxPicturePixels);
// The 8-bit palette loader: only 1 plane, 8 bits, no compression; the colour table is the
// (pixel-data offset - header size - 14) / 4 entries (at most 256) stored before the bits,
// kept as stored, reserved bytes included.
DecodeResult DecodeBmp8(Bytes file, std::int64_t max_pixels = kMaxPicturePixels);

// True when the file starts with the BMP signature "BM".
bool IsBmp(Bytes file);

}  // namespace graphics
