// The LZSS container and its coder.
//
// Container (little-endian):
//   offset 0  u32  length field: written as the whole container's length (8 + stream); the
//                  decoder never reads it, the loader's auto mode compares it with size - 8
//   offset 4  u32  uncompressed length L
//   offset 8  ...  the stream
//
// Stream: groups of one flag byte and up to eight items, flag bits taken from the lowest up.
// Bit 1: a literal byte. Bit 0: a reference b0 b1 into the 4096-byte ring window,
// position = b0 | (b1 & 0xF0) << 4, length = (b1 & 0x0F) + 3 (3 to 18). There is no end
// marker: decoding ends when L bytes are out.
//
// The window starts filled as below, with the write position at 0xFEE:
//   0    - 3327   every byte value 0-255 thirteen times, ascending
//   3328 - 3583   0x00 .. 0xFF
//   3584 - 3839   0xFF .. 0x00
//   3840 - 3967   0x00
//   3968 - 4077   0x20
//   4078 - 4095   0x00
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace archive {

inline constexpr std::uint32_t kLzssHeader = 8;
inline constexpr std::uint32_t kLzssWindow = 4096;
inline constexpr std::uint32_t kLzssMaxMatch = 18;
inline constexpr std::uint32_t kLzssStart = 0xFEE;
// The decoder copies matches in 16-byte pieces and may write this many bytes past the
// content when the destination has room for them; it restores them to zero afterwards.
inline constexpr std::uint32_t kLzssOverrun = 32;

// The window's start content.
const std::uint8_t* LzssInitialWindow();

// The ring position that output byte `index` of a stream is written to.
constexpr std::uint32_t LzssRingPosition(std::size_t index) {
  return static_cast<std::uint32_t>((kLzssStart + index) & (kLzssWindow - 1));
}

// Fields of a container's header (zero when the container is shorter than 8 bytes).
std::uint32_t LzssLengthField(std::span<const std::uint8_t> container);
std::uint32_t LzssDecodedLength(std::span<const std::uint8_t> container);
// The loader's test for a file that may or may not be a container: its length field holds
// the stream length (size - 8).
bool LooksLikeLzss(std::span<const std::uint8_t> file);
// The most bytes a stream of `stream_bytes` can decode to (eight 18-byte references for
// every 17 bytes). A header claiming more belongs to a stream that ends early.
std::uint64_t LzssMaxDecoded(std::uint64_t stream_bytes);

struct LzssResult {
  std::uint32_t written = 0;  // content bytes written to the destination
  bool complete = false;      // all min(L, limit) bytes were decoded
};

// Decodes `container` into `out`, writing min(L, limit) bytes (limit < 0: none). A stream
// that ends early, or a destination smaller than that, stops cleanly with complete false.
// Bytes of `out` past the content are left zero when they were zero before.
LzssResult LzssDecode(std::span<const std::uint8_t> container, std::span<std::uint8_t> out,
                      std::int64_t limit = -1);

// --- the bare stream, for formats that embed it without the container ---

// The ring window of a stream decoder: the start window at first, written from kLzssStart on.
class LzssRing {
 public:
  LzssRing() { std::memcpy(m_ring.data(), LzssInitialWindow(), kLzssWindow); }
  // Writes a decoded byte into the ring and returns it.
  std::uint8_t Put(std::uint8_t c) {
    m_ring[m_write] = c;
    m_write = (m_write + 1) & (kLzssWindow - 1);
    return c;
  }
  std::uint8_t At(std::uint32_t position) const { return m_ring[position & (kLzssWindow - 1)]; }

 private:
  std::array<std::uint8_t, kLzssWindow> m_ring;
  std::uint32_t m_write = kLzssStart;
};

// Decodes a stream read byte by byte into at most `n` bytes of `out` and returns how many
// were written: `next()` gives the next input byte, and the stream goes on while `more()`
// (asked before every flag byte and every item). A format with its own rule for where its
// stream ends reads it this way; LzssDecode is the fast form for whole containers.
template <typename Next, typename More>
std::size_t LzssDecodeStream(Next next, More more, std::uint8_t* out, std::size_t n) {
  LzssRing ring;
  std::size_t done = 0;
  while (done < n && more()) {
    const unsigned flags = next();
    for (int bit = 0; bit < 8 && done < n && more(); ++bit) {
      if (flags >> bit & 1) {
        out[done++] = ring.Put(next());
        continue;
      }
      const unsigned b0 = next(), b1 = next();
      std::uint32_t position = b0 | (b1 & 0xF0u) << 4;
      const std::size_t count = std::min<std::size_t>((b1 & 0x0Fu) + 3, n - done);
      for (std::size_t k = 0; k < count; ++k) out[done++] = ring.Put(ring.At(position++));
    }
  }
  return done;
}

// Writes a stream item by item, with a flag byte in front of every eight items.
class LzssStreamWriter {
 public:
  explicit LzssStreamWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
  void Literal(std::uint8_t c) {
    Item(true);
    m_out.push_back(c);
  }
  // A reference to `count` bytes (3 to kLzssMaxMatch) from ring position `position`.
  void Reference(std::uint32_t position, std::size_t count) {
    Item(false);
    m_out.push_back(static_cast<std::uint8_t>(position));
    m_out.push_back(static_cast<std::uint8_t>((position >> 4 & 0xF0) | (count - 3)));
  }

 private:
  void Item(bool literal) {
    if (m_items == 8) {
      m_flag_at = m_out.size();
      m_out.push_back(0);
      m_items = 0;
    }
    if (literal) m_out[m_flag_at] = static_cast<std::uint8_t>(m_out[m_flag_at] | 1u << m_items);
    ++m_items;
  }
  std::vector<std::uint8_t>& m_out;
  std::size_t m_flag_at = 0;  // where the current group's flag byte is
  int m_items = 8;            // items in the current group; 8: the next item starts a group
};

// Encodes `source` into a container in `out` with the binary-tree match finder. Returns the
// container's length, or 0 when it does not fit in out.size() bytes.
std::size_t LzssEncode(std::span<const std::uint8_t> source, std::span<std::uint8_t> out);
// The same into a vector sized to fit (the worst case is 8 + L + L / 8 + 1 bytes).
std::vector<std::uint8_t> LzssCompress(std::span<const std::uint8_t> source);

}  // namespace archive
