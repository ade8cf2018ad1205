// Writing a rectangle of a picture as an uncompressed BMP file.
//
//   offset  size  field
//   0       2     "BM"
//   2       4     file size: header + colour table + padded rows + 2 trailing zero bytes
//   6       4     reserved 0
//   10      4     pixel-data offset: 1078 (8-bit) or 54 (24-bit)
//   14      40    info header: 40, width, height (positive, rows bottom-up), 1 plane,
//                 bit count 8 or 24, compression 0, image size, resolutions and colour
//                 counts 0
//   54      1024  8-bit only: 256 entries blue, green, red, 0
//   ...           rows from the bottom one up, each padded with zeros to a multiple of 4
//   end     2     two zero bytes
#pragma once

#include <cstdint>
#include <vector>

#include "platform/memory.h"

namespace graphics {

// A picture in memory: top row first, rows `stride` bytes apart.
struct PixelSource {
  const std::uint8_t* pixels = nullptr;
  std::int32_t width = 0, height = 0, stride = 0;
  int depth = 8;                           // 8 or 24
};

// The file for the rectangle (x, y, w, h) of `src` into `out`; `palette` is 256 entries of
// blue, green, red, unused (8-bit pictures only). Pixels of the rectangle outside the picture
// are written as 0; a negative width or height counts as 0. False (and `out` empty) when the
// file would pass the 4 GiB its size field can state, or its memory cannot be had.
bool EncodeSaveBmp(const PixelSource& src, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                   const std::uint8_t* palette, platform::ByteBuffer& out);
// The same as a byte vector (empty on failure), for small pictures of our own.
std::vector<std::uint8_t> EncodeSaveBmp(const PixelSource& src, std::int32_t x, std::int32_t y,
                                        std::int32_t w, std::int32_t h,
                                        const std::uint8_t* palette);

}  // namespace graphics
