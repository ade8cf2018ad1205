// Builds a picture from arbitrary bytes, encodes it in every format of the engine and decodes
// it again: the result must be the picture itself.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graphics/decode.h"
#include "graphics/pic_encode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int width_units = data[0] % 64 + 1;   // the first byte: width in units of 8 pixels
  const int pt1_type = data[1] % 3;
  const int options = data[2];
  data += 3;
  size -= 3;
  const std::int32_t width = width_units * 8;
  const std::int32_t height = static_cast<std::int32_t>(size / static_cast<std::size_t>(width));
  if (height == 0) return 0;
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

  graphics::IndexedImage im;
  im.width = width;
  im.height = height;
  im.colours = 16;
  im.pixels.assign(data, data + n);
  graphics::EncodeResult e = graphics::EncodePic256(im);
  if (!e.ok) __builtin_trap();
  graphics::DecodeResult d = graphics::DecodePic256(e.bytes);
  if (!d.ok() || d.picture.pixels != im.pixels) __builtin_trap();

  for (std::uint8_t& v : im.pixels) v &= 15;
  graphics::Pic16Options o{(options & 1) == 0, (options & 2) != 0, (options & 4) != 0};
  e = graphics::EncodePic16(im, o);
  if (!e.ok) __builtin_trap();
  d = graphics::DecodePic16(e.bytes);
  if (!d.ok() || d.picture.pixels != im.pixels) __builtin_trap();

  graphics::ColourImage c;
  c.width = width / 3 > 0 ? width / 3 : 1;
  c.height = static_cast<std::int32_t>(size / (static_cast<std::size_t>(c.width) * 3));
  if (c.height == 0) return 0;
  c.bgr.assign(data, data + static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 3);
  if (pt1_type == 1)
    for (std::size_t i = 0; i < c.bgr.size(); i += 3) c.bgr[i + 1] = c.bgr[i + 2] = c.bgr[i];
  e = graphics::EncodePt1(c, pt1_type);
  if (!e.ok) __builtin_trap();
  d = graphics::DecodePt1(e.bytes);
  if (!d.ok()) __builtin_trap();
  if (pt1_type == 1) {
    for (std::size_t i = 0; i < d.picture.pixels.size(); ++i)
      if (d.picture.pixels[i] != c.bgr[i * 3]) __builtin_trap();
  } else if (d.picture.pixels != c.bgr) {
    __builtin_trap();
  }
  return 0;
}
