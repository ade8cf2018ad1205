// The window table: 261 numbered pictures (GraphicWindow records) and where they are shown.
//
// Window 0 is the screen, shown in the main window (host display 0). Any other window of
// kind 1 is shown in a display window of its own (host display n for window n); every other
// kind is off-screen only. 256-258 are the choice work pictures, 259 the palette window,
// 260 a scratch picture.
//
// Pixel memory (Picture), top-down, rows `stride` bytes apart:
//   stride     = depth / 8 * (width rounded up to a multiple of 8)
//   8-bit      pixel (x, y) at y * stride + x      an index into the ShownPalette
//   24-bit     pixel (x, y) at y * stride + 3 * x  blue, green, red
// The bytes between the width and the stride exist but are never shown.
//
// Script colours are 0x00BBGGRR: red in the low byte.
//
// Field numbers of _get_window_value / _set_window_value (0x09D / 0x09E):
//   0 1   outer width, height at 100 %        22-25 backing window, x, y, copy mode
//   2 3   width, height                       26    palette focus
//   4     row pixels (width rounded to 8)     27    drag flag
//   5 41  height copies                       28-31 hit margins left, top, right, bottom
//   40    bytes per row                       32    z-order key
//   6 7   display outer width, height         33 34 extended style, style
//   8 9   display client width, height        35    display window (read only)
//   10    kind (1 = shown)                    36 37 bitmap, pixels (read only)
//   39    bit depth                           38    indent character (16 bits)
//   11-21 text layout fields of the message display
// The script-visible numbers are only numbers: pixel access always goes through the
// Picture's own geometry, so a script that rewrites width or depth cannot make a copy read
// or write outside the pixel memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/memory.h"

namespace graphics {

inline constexpr int kWindowCount = 261;
inline constexpr int kPaletteWindow = 259;
inline constexpr int kScratchWindow = 260;
inline constexpr int kFirstWorkWindow = 256;  // 256, 257, 258
inline constexpr std::uint32_t kPopupStyle = 0x80000000u;
inline constexpr std::uint32_t kMainWindowStyle = 0x02CB0000u;

// Rectangle in picture coordinates.
struct Rect {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
};

// The pixel memory of one window. depth 0 = no picture.
struct Picture {
  platform::ByteBuffer pixels;       // stride * height bytes
  std::int32_t width = 0;            // pixels per row that are shown
  std::int32_t height = 0;           // rows
  std::int32_t stride = 0;           // bytes per row
  int depth = 0;                     // 8 or 24; 0 while the window does not exist

  bool Exists() const { return depth != 0; }
  int BytesPerPixel() const { return depth / 8; }
  std::uint8_t* Row(std::int32_t y) { return pixels.data() + static_cast<std::ptrdiff_t>(y) * stride; }
  const std::uint8_t* Row(std::int32_t y) const { return pixels.data() + static_cast<std::ptrdiff_t>(y) * stride; }
  // Address of pixel (x, y); the caller has clipped to the picture.
  std::uint8_t* At(std::int32_t x, std::int32_t y) { return Row(y) + x * BytesPerPixel(); }
  const std::uint8_t* At(std::int32_t x, std::int32_t y) const { return Row(y) + x * BytesPerPixel(); }
  bool Contains(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

struct GraphicWindow {
  std::int32_t outer_width = 0;           // 0: display window width at 100 %, frame included
  std::int32_t outer_height = 0;          // 1: display window height at 100 %, frame included
  std::int32_t width = 0;                 // 2: picture width
  std::int32_t height = 0;                // 3: picture height
  std::int32_t row_pixels = 0;            // 4: width rounded up to a multiple of 8
  std::int32_t height_copy1 = 0;          // 5: height, set at creation
  std::int32_t bytes_per_row = 0;         // 40: row pixels * depth / 8
  std::int32_t height_copy2 = 0;          // 41: height, set at creation
  std::int32_t display_outer_width = 0;   // 6: outer width at the current zoom
  std::int32_t display_outer_height = 0;  // 7: outer height at the current zoom
  std::int32_t display_client_width = 0;  // 8: width * horizontal zoom / 100
  std::int32_t display_client_height = 0; // 9: height * vertical zoom / 100
  std::int32_t kind = 0;                  // 10: 1 = shown in a display window, else off-screen
  std::int32_t depth = 0;                 // 39: 8 or 24
  std::int32_t text_x = 0;                // 11: text cursor x
  std::int32_t text_y = 0;                // 12: text cursor y
  std::int32_t text_left = 0;             // 13: left edge of the text area
  std::int32_t text_top = 0;              // 14: top edge of the text area
  std::int32_t text_width = 0;            // 15: text area width, picture width at creation
  std::int32_t text_height = 0;           // 16: text area height, picture height at creation
  std::int32_t tab_step = 0;              // 17: tab step
  std::int32_t line_start_x = 0;          // 18: x where a new line starts
  std::int32_t text_parameter = 0;        // 19: set by 0x00B
  std::int32_t text_clear_mode = 0;       // 20: 0 clear by filling, 1 by copying from backing
  std::int32_t text_clear_colour = 0;     // 21: palette index for clear mode 0
  std::int32_t backing_window = 0;        // 22: window copied from in clear mode 1
  std::int32_t backing_x = 0;             // 23: source x in the backing window
  std::int32_t backing_y = 0;             // 24: source y in the backing window
  std::int32_t backing_copy_mode = 0;     // 25: copy mode of clear mode 1
  std::int32_t palette_focus = 1;         // 26: 1 on the display window that took the palette
  std::int32_t drag = 0;                  // 27: 1 = can be dragged by its hit margins
  std::int32_t hit_left = 0;              // 28: hit margins; -1 = none
  std::int32_t hit_top = 0;               // 29
  std::int32_t hit_right = 0;             // 30
  std::int32_t hit_bottom = 0;            // 31
  std::int32_t z_key = 0;                 // 32: stacking key, larger lies above
  std::int32_t pos_x = 0;                 // off-screen windows: x given at creation
  std::int32_t pos_y = 0;                 // off-screen windows: y given at creation
  std::int32_t ex_style = 0;              // 33: extended window style
  std::int32_t style = 0;                 // 34: window style, always with the pop-up bit
  std::int32_t display = -1;              // 35: host display showing it (0 main); -1 none
  std::int32_t bitmap = 0;                // 36: serial of the picture; 0 = does not exist
  std::uint16_t indent_char = 0;          // 38: two-byte character of the message display
  Picture picture;                        // 37: the pixel memory

  bool Exists() const { return bitmap != 0 && picture.Exists(); }
  bool Shown() const { return kind == 1 && display >= 0; }
};

// --- the table ---
// Record n, 0 <= n < kWindowCount.
GraphicWindow& Window(int n);
// nullptr when n is outside 0-260.
GraphicWindow* FindWindow(std::int32_t n);
// The number of a record of the table.
int WindowNumber(const GraphicWindow& record);

// All 261 records back to their start values (no picture, palette focus 1), without
// touching the host (it may not exist yet). Then window 0 becomes the screen: width x height, kind 1, main-window
// style, z-order key 0, shown in the main window.
void InitWindows(std::int32_t screen_width, std::int32_t screen_height);
// Creates window 0's 8-bit picture (start-up); false when the player gave up.
bool CreateScreenPicture();
// Creates the three off-screen work windows 256-258 (start-up); false on failure.
bool CreateWorkWindows(std::int32_t width, std::int32_t height, int depth);
// Releases every picture and closes every display window (program end).
void ReleaseAllWindows();

// --- pictures ---
// Creates a window the way create_window does: releases what the record holds, stores kind,
// size, style (pop-up bit added) and z-order key, places it (a display window of its own for
// kind 1) and gives it a black 8-bit picture. False when placing or the picture failed.
bool OpenWindow(GraphicWindow& record, std::int32_t kind, std::int32_t z_key, std::int32_t x, std::int32_t y,
                std::int32_t width, std::int32_t height, std::int32_t style, std::int32_t ex_style);
// Places a record whose kind, size and styles are set: kind 1 gets its display window at
// (x, y) relative to the main window's client origin; other kinds remember (x, y).
bool PlaceWindow(GraphicWindow& record, std::int32_t x, std::int32_t y);
// Creates (or re-creates) the record's picture at `depth` (8 or 24), cleared to 0, and
// resets the text fields; a shown window is painted black. Returns false when the player
// cancelled after a failure (message "画面が確保できません(CreateDIB)").
bool CreatePicture(GraphicWindow& record, int depth);
// Destroys the display window (kind 1), deletes the picture, restacks.
void ReleaseWindow(GraphicWindow& record);
// Copies the rectangle (clipped to the picture) to the same place of the display window.
void PresentRect(GraphicWindow& record, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
// Copies the rectangle (clipped) of `record`'s picture to (dx, dy) of the display window of
// `target` (for an off-screen target: the main window), 1:1. Neither picture changes.
void PresentInto(GraphicWindow& target, const GraphicWindow& record, Rect source, std::int32_t dx,
                 std::int32_t dy);
// The whole picture to its display window (paint, palette changes).
void PresentWhole(GraphicWindow& record);
// Stacks the display windows by ascending z-order key (equal keys: window-number order).
void UpdateZOrder();
// The stacking order UpdateZOrder gives: window numbers of the shown windows, bottom first.
std::vector<int> StackingOrder();

// Fills the rectangle (clipped) with a palette index or an RGB value (0x00BBGGRR).
// Returns 1 when a pattern reveal was started (the caller yields), else 0.
int FillRect(int pattern, std::int32_t colour, bool is_rgb, GraphicWindow& record, std::int32_t x,
             std::int32_t y, std::int32_t w, std::int32_t h, bool present);

// Field access by number (0-41); false for numbers outside that range.
bool GetWindowField(const GraphicWindow& record, std::int32_t number, std::int32_t& value);
bool SetWindowField(GraphicWindow& record, std::int32_t number, std::int32_t value);

// Pixel memory all pictures together may hold; a picture that would pass it fails like an
// allocation failure. SetPictureMemoryLimit changes it until the table is initialised again
// (tests).
inline constexpr std::uint64_t kPictureMemoryLimit = std::uint64_t{2} << 30;
void SetPictureMemoryLimit(std::uint64_t bytes);

// Clips `r` to a picture of w x h.
Rect ClipToPicture(Rect r, std::int32_t w, std::int32_t h);

}  // namespace graphics
