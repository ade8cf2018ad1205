// Shared tables of the packed 16- and 256-colour formats (decoder and encoder).
#pragma once

#include <cstdint>

namespace graphics::pic {

// Header of the packed 16-colour format (little-endian):
//   0  u8   flags: bit 4 no palette block, bit 5 palette as nibbles, bit 6 presence mask
//   1  u8   transparent index (0xFF none)
//   2  s16  x in units of 8 pixels        4  s16  y
//   6  u16  reserved                      8  u16  width in units of 8 pixels
//  10  u16  height                       12  palette block, then the bit stream
// Palette block: [u16 mask, bit i = colour i is stored] 16 colours of three 4-bit components
// green, red, blue (one per byte, or packed as nibbles, low nibble first); c -> c * 17.
inline constexpr std::uint8_t kFlagNoPalette = 0x10, kFlagNibbles = 0x20, kFlagMask = 0x40;
inline constexpr int kHeader16 = 12;

// Header of the packed 256-colour format:
//   0  u8   flags (not interpreted)       1  u16  transparent index (0xFFFF none)
//   3  s16  x                             5  s16  y
//   7  u16  reserved                      9  u16  width (even)
//  11  u16  height                       13  256 x {u8 presence (bit 0), green, red, blue}
//  1037     bit stream
inline constexpr int kHeader256 = 13, kStream256 = 13 + 1024;

// The history ring: every decoded pixel is also written here, position = pixel count mod 4096.
inline constexpr std::uint32_t kRingSize = 4096;

// Back-references: the source lies dx pixels to the left and `rows` rows above the write
// position. Four rows back keeps a row of up to 1016 pixels (16-colour: a multiple of 8)
// inside the ring.
struct Position {
  int dx, rows;
};
inline constexpr Position kPositions[12] = {
    {0, 2}, {2, 0}, {0, 1}, {2, 2}, {0, 4}, {-2, 1},
    {-2, 2}, {2, 1}, {2, 4}, {-2, 4}, {4, 2}, {-4, 2},
};
inline constexpr int kMaxReferenceRow = 1016;

// Move-to-front lists of the 16-colour format: list t starts as (16 - t - i) mod 16.
inline constexpr std::uint8_t StartMtf(int t, int i) {
  return static_cast<std::uint8_t>(((16 - t - i) % 16 + 16) % 16);
}

}  // namespace graphics::pic
