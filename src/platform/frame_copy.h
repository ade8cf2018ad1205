// Copying a rectangle of an engine picture into a display frame, shared by the backends.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/host.h"

namespace platform {

// Clips the copy of `source` (picture coordinates) to (x, y) of a frame_w x frame_h frame:
// on return `source` and (x, y) describe the part inside both; false when nothing is left.
inline bool ClipPresent(const PixelView& picture, Rect& source, std::int32_t& x, std::int32_t& y, std::int32_t frame_w,
                        std::int32_t frame_h) {
  std::int64_t sx = source.x, sy = source.y, dx = x, dy = y, w = source.w, h = source.h;
  const std::int64_t cut_x = std::max<std::int64_t>({0, -sx, -dx}), cut_y = std::max<std::int64_t>({0, -sy, -dy});
  sx += cut_x, dx += cut_x, w -= cut_x;
  sy += cut_y, dy += cut_y, h -= cut_y;
  w = std::min<std::int64_t>({w, picture.width - sx, frame_w - dx});
  h = std::min<std::int64_t>({h, picture.height - sy, frame_h - dy});
  if (w <= 0 || h <= 0 || !picture.pixels) return false;
  source = {static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy), static_cast<std::int32_t>(w),
            static_cast<std::int32_t>(h)};
  x = static_cast<std::int32_t>(dx);
  y = static_cast<std::int32_t>(dy);
  return true;
}

// Writes the clipped rectangle as pixels of `Out` through `put(out_row, x, blue, green, red)`.
template <typename RowOf, typename Put>
void CopyPicture(const PixelView& picture, Rect source, std::int32_t x, std::int32_t y, RowOf row_of, Put put) {
  for (std::int32_t j = 0; j < source.h; ++j) {
    const std::uint8_t* in = picture.pixels + static_cast<std::ptrdiff_t>(source.y + j) * picture.stride;
    auto out = row_of(y + j);
    for (std::int32_t i = 0; i < source.w; ++i) {
      const std::uint8_t* px = picture.depth == 8 ? picture.palette + 4 * in[source.x + i] : in + 3 * (source.x + i);
      put(out, x + i, px[0], px[1], px[2]);
    }
  }
}

}  // namespace platform
