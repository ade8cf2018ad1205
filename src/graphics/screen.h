// The screen: zoom of the display windows, frame arithmetic, moving and measuring display
// windows, full screen and the display-mode queries.
//
// Zoom per axis (percentage p >= 100):
//   mode 0  p = 100                 1:1
//   mode 1  p a multiple of 100      whole factor p / 100
//   mode 2  otherwise                block size k = smallest k >= 2 with k * p % 100 == 0
// Frame metrics of a window come from its style bits with the classic desktop's values:
//   side frame    thick frame 0x40000 -> 4, dialog frame 0x400000 or ex-style 1 -> 3,
//                 border 0x800000 -> 1, else 0 (bottom frame the same)
//   top part      bottom frame + 19 with the caption bits 0xC00000, + the main window's
//                 menu-bar height with the system-menu bit 0x80000
// The host draws the frames itself; these numbers only feed the outer-size fields and the
// placement arithmetic, so scripts see the sizes they were written for. The host's main
// window has no menu bar, so its height is 0.
#pragma once

#include <cstdint>

#include "graphics/window.h"

namespace graphics {

struct FrameMetrics {
  std::int32_t side = 0;    // left and right frame width
  std::int32_t bottom = 0;  // bottom frame height
  std::int32_t top = 0;     // frame, caption and menu bar above the client area
};
FrameMetrics FrameOf(std::int32_t style, std::int32_t ex_style);
FrameMetrics FrameOf(const GraphicWindow& record);

struct ZoomAxis {
  int mode = 0;     // 0 1:1, 1 whole multiple, 2 fractional
  int factor = 1;   // mode 1: percentage / 100
  int block = 1;    // mode 2: block size k
};
ZoomAxis ZoomAxisOf(std::int32_t percent);

std::int32_t ZoomX();
std::int32_t ZoomY();
// Sets both percentages and resizes every display window; false (nothing changed) when
// either is below 100.
bool SetZoom(std::int32_t percent_x, std::int32_t percent_y);
// Fields 0, 1 and 6-9 of a record from its picture size, style and the zoom.
void RecomputeDisplaySizes(GraphicWindow& record);
// Re-sizes every shown display window to the zoom, keeping it at least a quarter visible.
bool ResizeDisplayWindows();

// The rectangles of a zoomed present: `source` of the picture is shown at `dest` of the
// zoomed display window (block-widened in mode 2).
struct ZoomedRects {
  Rect source;
  Rect dest;
};
ZoomedRects ZoomRects(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t sx,
                      std::int32_t sy);
// The transition presenter: shows (sx, sy, w, h) of `source` at (x, y) of `target`'s display
// window at the current zoom.
void PresentZoomed(GraphicWindow& target, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                   const GraphicWindow& source, std::int32_t sx, std::int32_t sy);

// Main-window sizing: the client size a proposed size snaps to (at least the picture size,
// a whole percentage of it).
std::int32_t SnapClientSize(std::int32_t proposed, std::int32_t picture);
// The main window's client area became width x height: zoom from it, palette refresh.
void MainClientResized(std::int32_t width, std::int32_t height);

// Full screen.
bool Fullscreen();
// Alt+Enter: full screen over the picture as it is, or back to the window.
void ToggleFullscreenByKey();
// Leaves full screen at program end without touching the windows.
void RestoreDisplayModeAtExit();
// The clamp for sub-windows created while full screen is active: x, y of the outer window.
void ClampQuarterVisible(std::int32_t& x, std::int32_t& y, std::int32_t outer_w, std::int32_t outer_h);

// Start values (tests, start-up).
void ResetScreen();

}  // namespace graphics
