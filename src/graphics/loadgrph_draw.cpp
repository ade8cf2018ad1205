// Placing decoded pictures into window pixels. Every draw visits only the part of the
// picture that lies inside the canvas and only the pixels the decoder produced.
#include "graphics/loadgrph_draw.h"

#include <algorithm>

namespace graphics {
namespace {

// Calls put(dst, src_index) for every decoded picture pixel that lands inside the canvas.
template <typename Put>
DrawnRect ForEachPixel(Canvas& c, const DecodedPicture& pic, std::int32_t x, std::int32_t y, Put put) {
  DrawnRect r;
  if (!c.pixels || pic.width <= 0 || pic.height <= 0) return r;
  const std::int64_t x0 = std::max<std::int64_t>(0, -std::int64_t{x});
  const std::int64_t y0 = std::max<std::int64_t>(0, -std::int64_t{y});
  const std::int64_t x1 = std::min<std::int64_t>(pic.width, std::int64_t{c.width} - x);
  const std::int64_t y1 = std::min<std::int64_t>(pic.height, std::int64_t{c.height} - y);
  if (x1 <= x0 || y1 <= y0) return r;
  const int bpp = c.depth / 8;
  for (std::int64_t row = y0; row < y1; ++row) {
    const std::int64_t first = row * pic.width;
    if (first + x0 >= pic.valid) break;
    const std::int64_t end = std::min(x1, pic.valid - first);
    std::uint8_t* dst = c.pixels + (y + row) * std::int64_t{c.stride} + (x + x0) * bpp;
    for (std::int64_t col = x0; col < end; ++col, dst += bpp) put(dst, static_cast<std::size_t>(first + col));
  }
  r = {static_cast<std::int32_t>(x + x0), static_cast<std::int32_t>(y + y0), static_cast<std::int32_t>(x1 - x0),
       static_cast<std::int32_t>(y1 - y0)};
  return r;
}

std::uint32_t Packed256Key(const DecodedPicture& pic, std::int32_t key) {
  if (key == kKeyNone) return 0xFFFF;
  if (key == kKeyFromFile) return pic.key & 0xFFFF;
  return static_cast<std::uint32_t>(key) & 0xFFFF;
}

std::uint32_t Bgr(const std::uint8_t* p) { return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16; }

}  // namespace

void PlacePicture(const DecodedPicture& pic, std::int32_t placement, std::int32_t x, std::int32_t y,
                  std::int32_t& out_x, std::int32_t& out_y) {
  if (placement == kPlaceFile) {
    out_x = pic.x;
    out_y = pic.y;
  } else if (placement == kPlaceOperands) {
    out_x = x;
    out_y = y;
  } else {
    out_x = static_cast<std::int32_t>(static_cast<std::uint32_t>(pic.x) + static_cast<std::uint32_t>(x));
    out_y = static_cast<std::int32_t>(static_cast<std::uint32_t>(pic.y) + static_cast<std::uint32_t>(y));
  }
}

DrawnRect DrawPic16(Canvas& c, const DecodedPicture& pic, std::int32_t x, std::int32_t y,
                    std::int32_t key, std::uint8_t offset) {
  const std::uint32_t k = key == kKeyFromFile ? pic.key & 0xFF : key == kKeyNone ? 0xFF : static_cast<std::uint32_t>(key) & 0xFF;
  const std::uint8_t* src = pic.pixels.data();
  return ForEachPixel(c, pic, x, y, [&](std::uint8_t* d, std::size_t i) {
    if (src[i] != k) *d = static_cast<std::uint8_t>(src[i] + offset);
  });
}

DrawnRect DrawPic256(Canvas& c, const DecodedPicture& pic, std::int32_t x, std::int32_t y,
                     std::int32_t key, std::uint8_t offset) {
  std::uint32_t k = Packed256Key(pic, key);
  if (k != 0xFFFF) k = (k & 0xFF00) | ((k + offset) & 0xFF);
  const std::uint8_t* src = pic.pixels.data();
  return ForEachPixel(c, pic, x, y, [&](std::uint8_t* d, std::size_t i) {
    std::uint8_t v = static_cast<std::uint8_t>(src[i] + offset);
    if (v != k) *d = v;
  });
}

DrawnRect DrawPic256To24(Canvas& c, const DecodedPicture& pic, std::int32_t x, std::int32_t y,
                         std::int32_t key) {
  const std::uint32_t k = Packed256Key(pic, key);
  std::uint8_t table[1024] = {};
  for (int i = 0; i < 256; ++i)
    if (pic.stored[i]) std::copy_n(&pic.palette[i * 4], 3, &table[i * 4]);
  const std::uint8_t* src = pic.pixels.data();
  return ForEachPixel(c, pic, x, y, [&](std::uint8_t* d, std::size_t i) {
    if (src[i] == k) return;
    std::copy_n(&table[src[i] * 4u], 3, d);
  });
}

DrawnRect DrawPt1(Canvas& c, const DecodedPicture& pic, std::int32_t x, std::int32_t y,
                  std::int32_t key, std::int32_t channel_mask) {
  const std::uint8_t* src = pic.pixels.data();
  if (pic.grey) {
    const int only = channel_mask == 1 ? 0 : channel_mask == 2 ? 1 : channel_mask == 4 ? 2 : -1;
    return ForEachPixel(c, pic, x, y, [&](std::uint8_t* d, std::size_t i) {
      if (only >= 0) d[only] = src[i];
      else d[0] = d[1] = d[2] = src[i];
    });
  }
  const bool keyed = key != kKeyNone;
  const std::uint32_t k = key == kKeyFromFile ? pic.key : static_cast<std::uint32_t>(key);
  return ForEachPixel(c, pic, x, y, [&](std::uint8_t* d, std::size_t i) {
    const std::uint8_t* s = src + i * 3;
    if (keyed && Bgr(s) == k) return;
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  });
}

DrawnRect DrawBitmap24(Canvas& c, const DecodedPicture& pic, std::int32_t x, std::int32_t y,
                       std::int32_t key) {
  const std::uint8_t* src = pic.pixels.data();
  if (pic.depth == 24) {
    return ForEachPixel(c, pic, x, y, [&](std::uint8_t* d, std::size_t i) {
      const std::uint8_t* s = src + i * 3;
      if (key >= 0 && Bgr(s) == static_cast<std::uint32_t>(key)) return;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    });
  }
  int transparent = -1;
  if (key >= 0) {
    const std::uint8_t want[4] = {static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                                  static_cast<std::uint8_t>(key), 0};
    for (int i = 0; i < pic.palette_size && transparent < 0; ++i)
      if (std::equal(want, want + 4, &pic.palette[i * 4])) transparent = i;
  }
  return ForEachPixel(c, pic, x, y, [&](std::uint8_t* d, std::size_t i) {
    if (src[i] == transparent) return;
    std::copy_n(&pic.palette[src[i] * 4u], 3, d);
  });
}

DrawnRect DrawBmp8(Canvas& c, const DecodedPicture& pic) {
  const std::uint8_t* src = pic.pixels.data();
  return ForEachPixel(c, pic, 0, 0, [&](std::uint8_t* d, std::size_t i) { *d = src[i]; });
}

}  // namespace graphics
