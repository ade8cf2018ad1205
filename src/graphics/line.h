// One-pixel lines into a picture: the drawing library (0x500-0x50B).
//
// A line is clipped to the picture side by side (left, right, top, bottom): an end beyond a
// side is moved onto it along the line, y := y1 + (y2 - y1) * (side - x1) / (x2 - x1) for the
// vertical sides and likewise for the others, divisions truncated; both ends beyond one
// side draw nothing. Both ends are drawn. A line that is neither vertical nor horizontal
// has M + 1 pixels along its major axis, M = max(|dx|, |dy|); pixel k lies floor(k * m / M)
// off it, m = min(|dx|, |dy|).
//
// 8-bit pictures take the colour's low byte as index, 24-bit ones the RGB value 0x00BBGGRR.
// A command of one depth on a picture of the other draws nothing.
#pragma once

#include <cstdint>

#include "graphics/window.h"

namespace graphics {

struct LinePoint {
  std::int32_t x = 0, y = 0;
};

// Draws the clipped line; false when nothing of it lies in the picture.
bool DrawLine(Picture& picture, std::uint32_t colour, LinePoint a, LinePoint b);
// The rectangle that presents a line: the one its two ends span, each end clamped into the
// picture first.
Rect LinePresentRect(const Picture& picture, LinePoint a, LinePoint b);

}  // namespace graphics
