// Decodes arbitrary bytes as a .pt1 picture. The decoder must stay inside its input and
// its picture, and end, whatever the bytes say.
#include <cstddef>
#include <cstdint>

#include "graphics/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  graphics::DecodeResult r = graphics::DecodePt1(graphics::Bytes(data, size), std::int64_t{1} << 18);
  const graphics::DecodedPicture& p = r.picture;
  if (r.ok() && p.width > 0 && p.height > 0) {
    const std::size_t total = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
    if (p.pixels.size() != total * static_cast<std::size_t>(p.depth / 8) || p.valid < 0 ||
        static_cast<std::size_t>(p.valid) > total)
      __builtin_trap();
  }
  return 0;
}
