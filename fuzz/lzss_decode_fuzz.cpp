// LzssDecode on arbitrary containers, checked against the plain ring-window decoder; and
// every input encoded and decoded back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/lzss.h"

namespace {

constexpr std::uint32_t kMaxOut = 1 << 20;

std::vector<std::uint8_t> RingDecode(const std::uint8_t* c, std::size_t size, std::uint32_t length) {
  std::uint8_t window[4096];
  std::memcpy(window, archive::LzssInitialWindow(), sizeof window);
  unsigned r = 0xFEE;
  std::vector<std::uint8_t> out;
  std::size_t in = 8;
  while (out.size() < length && in < size) {
    const unsigned flags = c[in++];
    for (int bit = 0; bit < 8 && out.size() < length; ++bit) {
      if (flags & (1u << bit)) {
        if (in >= size) return out;
        window[r] = c[in++];
        out.push_back(window[r]);
        r = (r + 1) & 0xFFF;
      } else {
        if (in + 2 > size) return out;
        unsigned p = c[in] | (c[in + 1] & 0xF0u) << 4;
        unsigned n = (c[in + 1] & 0x0Fu) + 3;
        in += 2;
        while (n-- && out.size() < length) {
          const std::uint8_t b = window[p];
          p = (p + 1) & 0xFFF;
          window[r] = b;
          r = (r + 1) & 0xFFF;
          out.push_back(b);
        }
      }
    }
  }
  return out;
}

// memcmp wants real pointers even for no bytes, and an empty vector's data() may be null.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  return n == 0 || std::memcmp(a, b, n) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> container(data, size);
  std::uint32_t length = archive::LzssDecodedLength(container);
  if (length > kMaxOut) length = kMaxOut;
  // The loader refuses headers beyond what the stream can hold; past that there is nothing new.
  if (size >= 8 && length > archive::LzssMaxDecoded(size - 8)) length = static_cast<std::uint32_t>(archive::LzssMaxDecoded(size - 8));
  // Exactly the content's size, and with room for the piece copies: both must agree.
  for (std::size_t spare : {std::size_t{0}, std::size_t{archive::kLzssOverrun}}) {
    std::vector<std::uint8_t> out(length + spare, 0);
    const archive::LzssResult r = archive::LzssDecode(container, out, length);
    const std::vector<std::uint8_t> expected = size >= 8 ? RingDecode(data, size, length) : std::vector<std::uint8_t>{};
    if (r.written != expected.size() || !SameBytes(out.data(), expected.data(), expected.size())) std::abort();
    for (std::size_t i = r.written; i < out.size(); ++i) {
      if (out[i] != 0) std::abort();
    }
  }
  const std::vector<std::uint8_t> packed = archive::LzssCompress(container);
  std::vector<std::uint8_t> back(size + archive::kLzssOverrun, 0);
  const archive::LzssResult r = archive::LzssDecode(packed, back);
  if (!r.complete || r.written != size || !SameBytes(back.data(), data, size)) std::abort();
  return 0;
}
