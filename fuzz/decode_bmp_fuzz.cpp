// Decodes arbitrary bytes as a BMP file with both loaders, and as a bitmap header plus bits
// split in two (the shape plug-ins return). Nothing may be read or written out of bounds.
#include <cstddef>
#include <cstdint>

#include "graphics/decode.h"

namespace {
void Check(const graphics::DecodeResult& r) {
  const graphics::DecodedPicture& p = r.picture;
  if (!r.ok()) return;
  const std::size_t total = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
  if (p.pixels.size() != total * static_cast<std::size_t>(p.depth / 8) || p.palette_size > 256)
    __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 18;
  graphics::Bytes all(data, size);
  Check(graphics::DecodeBmp(all, kLimit));
  Check(graphics::DecodeBmp8(all, kLimit));
  if (size > 0) {
    std::size_t cut = data[0] % (size + 1);
    Check(graphics::DecodeBitmap(all.subspan(0, cut), all.subspan(cut), kLimit));
  }
  return 0;
}
