// Placing decoded pictures into window pixels: positions, transparent keys, palette offsets,
// channel masks, and clipping to the window on every side.
#pragma once

#include <cstdint>

#include "graphics/decode.h"

namespace graphics {

// Window pixels to draw into: top row first, rows `stride` bytes apart; 8 or 24 bits.
struct Canvas {
  std::uint8_t* pixels = nullptr;
  std::int32_t width = 0, height = 0, stride = 0;
  int depth = 8;
};

// The rectangle a draw covered, clipped to the canvas (w or h 0 when nothing was drawn).
struct DrawnRect {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
};

// Key operand values shared by every loader.
inline constexpr std::int32_t kKeyFromFile = -1, kKeyNone = -2;
// Placement operand: -1 the file's position, 0 the operands, other values the sum.
inline constexpr std::int32_t kPlaceFile = -1, kPlaceOperands = 0;

// Where a picture lands: its file position, the operands, or their sum.
void PlacePicture(const DecodedPicture& pic, std::int32_t placement, std::int32_t x, std::int32_t y,
                  std::int32_t& out_x, std::int32_t& out_y);

// A packed 16-colour picture into an 8-bit canvas at (x, y): key -1 the file's index, -2
// none, else the operand's low byte, compared with the stored value; every other pixel is
// written as value + offset (8-bit arithmetic).
DrawnRect DrawPic16(Canvas& c, const DecodedPicture& pic, std::int32_t x, std::int32_t y,
                    std::int32_t key, std::uint8_t offset);
// A packed 256-colour picture into an 8-bit canvas: the key is 16-bit (-1 the file's, -2
// none, else the operand's low 16 bits; 0xFFFF none) and gets the offset added to its low
// byte; it is compared with the value written (value + offset).
DrawnRect DrawPic256(Canvas& c, const DecodedPicture& pic, std::int32_t x, std::int32_t y,
                     std::int32_t key, std::uint8_t offset);
// A packed 256-colour picture into a 24-bit canvas through the picture's own colour table
// (entries the file leaves out are black); key as for DrawPic256 without an offset.
DrawnRect DrawPic256To24(Canvas& c, const DecodedPicture& pic, std::int32_t x, std::int32_t y,
                         std::int32_t key);
// A .pt1 picture into a 24-bit canvas. Key: -2 none, -1 the file's, else the operand,
// compared with each pixel as 0x00RRGGBB (types 0 and 2). Grey pictures (type 1) write the
// channels of `channel_mask`: 1 blue, 2 green, 4 red, any other value all three.
DrawnRect DrawPt1(Canvas& c, const DecodedPicture& pic, std::int32_t x, std::int32_t y,
                  std::int32_t key, std::int32_t channel_mask);
// A bitmap (BMP file or plug-in) into a 24-bit canvas at (x, y). Palettized pixels go through
// the colour table; a key of 0x00BBGGRR makes the first table entry equal to it (blue,
// green, red, 0) transparent. 24-bit pixels equal to the key as 0x00RRGGBB are skipped.
// Negative keys are none.
DrawnRect DrawBitmap24(Canvas& c, const DecodedPicture& pic, std::int32_t x, std::int32_t y,
                       std::int32_t key);
// The 8-bit palette loader's picture: indices as stored, at the canvas's top-left corner,
// no key.
DrawnRect DrawBmp8(Canvas& c, const DecodedPicture& pic);

}  // namespace graphics
