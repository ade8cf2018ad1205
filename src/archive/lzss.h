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

#include <cstddef>
#include <cstdint>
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

// Encodes `source` into a container in `out` with the binary-tree match finder. Returns the
// container's length, or 0 when it does not fit in out.size() bytes.
std::size_t LzssEncode(std::span<const std::uint8_t> source, std::span<std::uint8_t> out);
// The same into a vector sized to fit (the worst case is 8 + L + L / 8 + 1 bytes).
std::vector<std::uint8_t> LzssCompress(std::span<const std::uint8_t> source);

}  // namespace archive
