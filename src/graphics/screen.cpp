// The screen: zoom, frame arithmetic, moving and measuring display windows, full screen and
// the display-mode queries.
//
// Full screen is a view of the desktop: the main window covers it and the host shows the
// game's picture scaled to fit with its aspect kept. No display mode of the machine is
// changed, so nothing needs a restart and the refresh rate is the desktop's.
#include "graphics/screen.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/error.h"
#include "graphics/blit.h"
#include "graphics/commands.h"
#include "graphics/operands.h"
#include "graphics/palette.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/machine.h"
#include "script/variables.h"

namespace graphics {
namespace {

// The classic desktop's frame metrics (pixels).
constexpr std::int32_t kFrame = 4, kDialogFrame = 3, kBorder = 1, kCaption = 19, kMenuBar = 19;
constexpr std::int32_t kThickFrameBit = 0x40000, kDialogFrameBit = 0x400000, kBorderBit = 0x800000;
constexpr std::int32_t kCaptionBits = 0xC00000, kSystemMenuBit = 0x80000, kDialogModalEx = 1;
// The host's main window has no menu bar.
constexpr std::int32_t kMainMenuBarHeight = 0;

// Display-change results.
constexpr std::int32_t kChangeSuccessful = 0, kChangeBadMode = -2;

struct Offset {
  std::int32_t x = 0, y = 0;  // client origin relative to the main window's client origin
  bool saved = false;         // the window was shown when the offsets were taken
};

struct ScreenState {
  std::int32_t zoom_x = 100, zoom_y = 100;  // zoom percentages, each >= 100
  ZoomAxis axis_x, axis_y;                  // their modes, factors and block sizes
  bool fullscreen = false;                  // the full-screen view is on (scripts read it)
  GraphicWindow saved_screen;               // window 0's fields before full screen (no picture)
  std::int32_t menu_mode = 0;               // 0 menu bar shown, 1 off-screen, 2 shown on demand
  std::array<Offset, kWindowCount> offsets{};  // sub-window places kept across main-window moves
};
ScreenState s_screen;

struct Messages {
  std::string set_window_par;   // the zoom could not be set
  std::string mode_failed;      // the display change failed (%d x %d : %d bit : status %d)
  std::string restore_failed;   // the main window could not be placed back
  std::string change_failed;    // change_window gave up
};
const Messages& Text() {
  static const Messages m{
      platform::Utf8ToSjis("SetWindowParに失敗しました"),
      platform::Utf8ToSjis("解像度の変更が出来ませんでした\nQuickResやMultiRes等のツールを終了させて下さい\n"
                           "ChangeDisplaySettings error !!: %d x %d : %d bit : status %d)"),
      platform::Utf8ToSjis("window の作り替えに失敗しました(restore_display_setting)"),
      platform::Utf8ToSjis("初期化に失敗しました(change_window)"),
  };
  return m;
}

std::string FormatModeFailure(std::int32_t w, std::int32_t h, std::int32_t bits, std::int32_t status) {
  std::string text = Text().mode_failed;
  for (std::int32_t value : {w, h, bits, status}) {
    const std::size_t at = text.find("%d");
    if (at == std::string::npos) break;
    text.replace(at, 2, std::to_string(value));
  }
  return text;
}

platform::Rect MainClient() { return platform::Active().ClientRect(0); }

void SaveOffsets() {
  platform::Host& host = platform::Active();
  const platform::Rect main = MainClient();
  for (int n = 1; n < kWindowCount; ++n) {
    const GraphicWindow& r = Window(n);
    Offset& o = s_screen.offsets[static_cast<std::size_t>(n)];
    o.saved = r.Shown() && r.display == n;
    if (!o.saved) continue;
    const platform::Rect client = host.ClientRect(n);
    o.x = client.x - main.x;
    o.y = client.y - main.y;
  }
}

void RestoreOffsets() {
  platform::Host& host = platform::Active();
  const platform::Rect main = MainClient();
  for (int n = 1; n < kWindowCount; ++n) {
    const Offset& o = s_screen.offsets[static_cast<std::size_t>(n)];
    if (o.saved && Window(n).Shown() && Window(n).display == n) host.SetPosition(n, main.x + o.x, main.y + o.y);
  }
}

// Whether the host offers a mode of that size with at least that many bits per pixel.
std::int32_t TestMode(std::int32_t w, std::int32_t h, std::int32_t bits) {
  platform::Host& host = platform::Active();
  std::vector<platform::DisplayMode> modes = host.DisplayModes();
  modes.push_back(host.DesktopMode());
  for (const platform::DisplayMode& m : modes) {
    if (m.width == w && m.height == h && bits > 0 && bits <= m.bits) return kChangeSuccessful;
  }
  return kChangeBadMode;
}

// SetWindowPar: the zoom on both axes, retried on failure; false when the player cancelled.
bool SetWindowPar(std::int32_t px, std::int32_t py) {
  while (!SetZoom(px, py)) {
    if (base::ErrorBox(Text().set_window_par, platform::box::kIconExclamation | platform::box::kRetryCancel) ==
        platform::box::kAnswerCancel) {
      return false;
    }
  }
  ApplyPalette();
  return true;
}

void LeaveFullscreen() {
  if (!s_screen.fullscreen) return;
  s_screen.fullscreen = false;
  SaveOffsets();
  GraphicWindow& screen = Window(0);
  const GraphicWindow& saved = s_screen.saved_screen;
  // Depth, text layout, clear mode, backing fields and palette focus keep their values; the
  // picture and its handles stay the current ones.
  screen.outer_width = saved.outer_width;
  screen.outer_height = saved.outer_height;
  screen.width = saved.width;
  screen.height = saved.height;
  screen.row_pixels = saved.row_pixels;
  screen.height_copy1 = saved.height_copy1;
  screen.bytes_per_row = saved.bytes_per_row;
  screen.height_copy2 = saved.height_copy2;
  screen.kind = saved.kind;
  screen.drag = saved.drag;
  screen.hit_left = saved.hit_left;
  screen.hit_top = saved.hit_top;
  screen.hit_right = saved.hit_right;
  screen.hit_bottom = saved.hit_bottom;
  screen.z_key = saved.z_key;
  screen.pos_x = saved.pos_x;
  screen.pos_y = saved.pos_y;
  screen.ex_style = saved.ex_style;
  screen.style = saved.style;
  screen.indent_char = saved.indent_char;
  platform::Host& host = platform::Active();
  host.SetFullscreen(0, false);
  s_screen.zoom_x = s_screen.zoom_y = 100;
  s_screen.axis_x = s_screen.axis_y = {};
  host.SetZoom(0, 100, 100);
  RecomputeDisplaySizes(screen);
  // Centred on the desktop, the top edge not above 0.
  const platform::DisplayMode desktop = host.DesktopMode();
  const FrameMetrics frame = FrameOf(screen);
  const std::int32_t outer_w = screen.outer_width, outer_h = screen.outer_height;
  const std::int32_t x = (desktop.width - outer_w) / 2 + frame.side;
  const std::int32_t y = std::max(0, (desktop.height - outer_h) / 2) + frame.top;
  host.SetPosition(0, x, y);
  RestoreOffsets();
}

// Full screen over a picture of w x h: window 0's record is kept for the way back.
void EnterFullscreenView(std::int32_t w, std::int32_t h) {
  platform::Host& host = platform::Active();
  GraphicWindow& screen = Window(0);
  // The record is kept without its picture (moving leaves every other field as it was).
  Picture picture = std::move(screen.picture);
  s_screen.saved_screen = std::move(screen);
  screen.picture = std::move(picture);
  screen.width = w;
  screen.height = h;
  RecomputeDisplaySizes(screen);
  host.SetFullscreen(0, true);
  RestoreOffsets();
  s_screen.fullscreen = true;
  ApplyPalette();
  RequestRefresh();
}

// _set_display_setting: 0 or 1 (changed) on success, 3 on failure.
int EnterFullscreen(std::int32_t w, std::int32_t h, std::int32_t bits, std::int32_t menu_mode) {
  s_screen.menu_mode = menu_mode;
  LeaveFullscreen();
  SaveOffsets();
  SetZoom(100, 100);
  platform::Host& host = platform::Active();
  const platform::DisplayMode desktop = host.DesktopMode();
  int changed = 0;
  if (desktop.width != w || desktop.height != h || desktop.bits != bits) {
    const std::int32_t status = TestMode(w, h, bits);
    if (status != kChangeSuccessful) {
      base::ErrorBox(FormatModeFailure(w, h, bits, status), 0);
      return 3;
    }
    changed = 1;
  }
  EnterFullscreenView(w, h);
  return changed;
}

// change_window's move: record a into number b as `kind`, placed at (x, y).
bool MoveRecord(GraphicWindow& a, GraphicWindow& b, std::int32_t kind, std::int32_t x, std::int32_t y) {
  if (b.bitmap != 0) ReleaseWindow(b);
  b.width = a.width;
  b.height = a.height;
  b.style = a.style;
  b.ex_style = a.ex_style;
  b.kind = kind;
  b.z_key = a.z_key;
  if (!PlaceWindow(b, x, y)) return false;
  if (!CreatePicture(b, a.picture.depth == 24 ? 24 : 8)) return false;
  b.text_x = a.text_x;
  b.text_y = a.text_y;
  b.text_left = a.text_left;
  b.text_top = a.text_top;
  b.text_width = a.text_width;
  b.text_height = a.text_height;
  b.tab_step = a.tab_step;
  b.line_start_x = a.line_start_x;
  b.text_parameter = a.text_parameter;
  b.text_clear_mode = a.text_clear_mode;
  b.text_clear_colour = a.text_clear_colour;
  b.backing_window = a.backing_window;
  b.backing_x = a.backing_x;
  b.backing_y = a.backing_y;
  b.backing_copy_mode = a.backing_copy_mode;
  b.drag = a.drag;
  b.hit_left = a.hit_left;
  b.hit_top = a.hit_top;
  b.hit_right = a.hit_right;
  b.hit_bottom = a.hit_bottom;
  b.indent_char = a.indent_char;
  CopyRect(0, -1, false, a, 0, 0, a.picture.width, a.picture.height, b, 0, 0, true);
  ReleaseWindow(a);
  return true;
}

// System metrics by their index, as the classic desktop numbers them.
std::int32_t SystemMetric(std::int32_t index) {
  platform::Host& host = platform::Active();
  const platform::DisplayMode desktop = host.DesktopMode();
  switch (index) {
    case 0: return desktop.width;                       // SM_CXSCREEN
    case 1: return desktop.height;                      // SM_CYSCREEN
    case 4: return kCaption;                            // SM_CYCAPTION
    case 5: case 6: return kBorder;                     // SM_CXBORDER, SM_CYBORDER
    case 7: case 8: return kDialogFrame;                // SM_CXDLGFRAME, SM_CYDLGFRAME
    case 11: case 12: case 13: case 14: return 32;      // icon and cursor sizes
    case 15: return kMenuBar;                           // SM_CYMENU
    case 16: return desktop.width;                      // SM_CXFULLSCREEN
    case 17: return desktop.height - kCaption;          // SM_CYFULLSCREEN
    case 19: return 1;                                  // SM_MOUSEPRESENT
    case 23: return host.ButtonsSwapped() ? 1 : 0;      // SM_SWAPBUTTON
    case 32: case 33: return kFrame;                    // SM_CXFRAME, SM_CYFRAME
    case 43: return 3;                                  // SM_CMOUSEBUTTONS
    case 75: return 1;                                  // SM_MOUSEWHEELPRESENT
    case 78: return desktop.width;                      // SM_CXVIRTUALSCREEN
    case 79: return desktop.height;                     // SM_CYVIRTUALSCREEN
    case 80: return 1;                                  // SM_CMONITORS
    default: return 0;
  }
}

// Device capabilities of the display by their index.
std::int32_t DeviceCap(std::int32_t index) {
  const platform::DisplayMode desktop = platform::Active().DesktopMode();
  switch (index) {
    case 4: return desktop.width * 254 / 960;   // HORZSIZE in mm at 96 dots per inch
    case 6: return desktop.height * 254 / 960;  // VERTSIZE
    case 8: return desktop.width;               // HORZRES
    case 10: return desktop.height;             // VERTRES
    case 12: return desktop.bits;               // BITSPIXEL
    case 14: return 1;                          // PLANES
    case 24: return -1;                         // NUMCOLORS: more than 256
    case 38: return 0x2A89;                     // RASTERCAPS: blits and DIBs, no palette
    case 88: case 90: return 96;                // LOGPIXELSX, LOGPIXELSY
    case 104: return 0;                         // SIZEPALETTE: not a palette device
    case 106: return 0;                         // NUMRESERVED
    case 108: return 24;                        // COLORRES
    case 116: return desktop.refresh;           // VREFRESH
    case 117: return desktop.width;             // DESKTOPVERTRES / HORZRES of the desktop
    default: return 0;
  }
}

}  // namespace

FrameMetrics FrameOf(std::int32_t style, std::int32_t ex_style) {
  FrameMetrics m;
  if (style & kThickFrameBit) {
    m.side = kFrame;
  } else if ((style & kDialogFrameBit) || (ex_style & kDialogModalEx)) {
    m.side = kDialogFrame;
  } else if (style & kBorderBit) {
    m.side = kBorder;
  }
  m.bottom = m.side;
  m.top = m.bottom;
  if ((style & kCaptionBits) == kCaptionBits) m.top += kCaption;
  if (style & kSystemMenuBit) m.top += kMainMenuBarHeight;
  return m;
}

FrameMetrics FrameOf(const GraphicWindow& record) { return FrameOf(record.style, record.ex_style); }

ZoomAxis ZoomAxisOf(std::int32_t percent) {
  ZoomAxis a;
  if (percent == 100) return a;
  if (percent % 100 == 0) {
    a.mode = 1;
    a.factor = percent / 100;
    return a;
  }
  a.mode = 2;
  a.block = 2;
  while ((std::int64_t{a.block} * percent) % 100 != 0) ++a.block;
  return a;
}

std::int32_t ZoomX() { return s_screen.zoom_x; }
std::int32_t ZoomY() { return s_screen.zoom_y; }

bool SetZoom(std::int32_t percent_x, std::int32_t percent_y) {
  // Above 10000 % a window could not be made; such a zoom fails like one below 100 %.
  if (percent_x < 100 || percent_y < 100 || percent_x > 10000 || percent_y > 10000) return false;
  s_screen.zoom_x = percent_x;
  s_screen.zoom_y = percent_y;
  s_screen.axis_x = ZoomAxisOf(percent_x);
  s_screen.axis_y = ZoomAxisOf(percent_y);
  return ResizeDisplayWindows();
}

void RecomputeDisplaySizes(GraphicWindow& record) {
  const FrameMetrics frame = FrameOf(record);
  record.display_client_width = static_cast<std::int32_t>(std::int64_t{record.width} * s_screen.zoom_x / 100);
  record.display_client_height = static_cast<std::int32_t>(std::int64_t{record.height} * s_screen.zoom_y / 100);
  record.outer_width = 2 * frame.side + record.width;
  record.outer_height = record.height + frame.top + frame.bottom;
  record.display_outer_width = record.outer_width - record.width + record.display_client_width;
  record.display_outer_height = record.outer_height - record.height + record.display_client_height;
}

void ClampQuarterVisible(std::int32_t& x, std::int32_t& y, std::int32_t outer_w, std::int32_t outer_h) {
  const platform::DisplayMode desktop = platform::Active().DesktopMode();
  x = std::min(x, desktop.width - outer_w / 4 - 8);
  y = std::min(y, desktop.height - outer_h / 4 - 8);
  x = std::max(x, -8 - 3 * outer_w / 4);
  y = std::max(y, -8 - 3 * outer_h / 4);
}

bool ResizeDisplayWindows() {
  platform::Host& host = platform::Active();
  for (int n = 0; n < kWindowCount; ++n) {
    GraphicWindow& record = Window(n);
    if (!record.Exists() || !record.Shown()) continue;
    RecomputeDisplaySizes(record);
    host.SetZoom(record.display, s_screen.zoom_x, s_screen.zoom_y);
    if (n == 0 || record.display != n) continue;
    const FrameMetrics frame = FrameOf(record);
    const platform::Rect client = host.ClientRect(n);
    std::int32_t x = client.x - frame.side, y = client.y - frame.top;
    ClampQuarterVisible(x, y, record.display_outer_width, record.display_outer_height);
    if (x + frame.side != client.x || y + frame.top != client.y) host.SetPosition(n, x + frame.side, y + frame.top);
  }
  return true;
}

ZoomedRects ZoomRects(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t sx,
                      std::int32_t sy) {
  const ZoomAxis& ax = s_screen.axis_x;
  const ZoomAxis& ay = s_screen.axis_y;
  if (ax.mode == 0 && ay.mode == 0) return {{sx, sy, w, h}, {x, y, w, h}};
  if (ax.mode <= 1 && ay.mode <= 1) {
    return {{sx, sy, w, h}, {x * ax.factor, y * ay.factor, w * ax.factor, h * ay.factor}};
  }
  const std::int32_t kx = ax.block, ky = ay.block, px = s_screen.zoom_x, py = s_screen.zoom_y;
  ZoomedRects r;
  r.source = {(sx / kx) * kx, (sy / ky) * ky, (w / kx + 2) * kx, (h / ky + 2) * ky};
  r.dest = {((x / kx) * px * kx) / 100, ((y / ky) * py * ky) / 100, (w / kx + 2) * px * kx / 100,
            (h / ky + 2) * py * ky / 100};
  return r;
}

void PresentZoomed(GraphicWindow& target, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                   const GraphicWindow& source, std::int32_t sx, std::int32_t sy) {
  // The host scales the whole frame, so the widened source rectangle is presented 1:1 at the
  // place that keeps it aligned with (x, y).
  const ZoomedRects r = ZoomRects(x, y, w, h, sx, sy);
  PresentInto(target, source, r.source, x + (r.source.x - sx), y + (r.source.y - sy));
}

std::int32_t SnapClientSize(std::int32_t proposed, std::int32_t picture) {
  if (picture <= 0) return proposed;
  std::int64_t client = std::max(proposed, picture);
  if ((client * 100) % picture != 0) client = ((client * 100 / picture) * picture) / 100;
  return static_cast<std::int32_t>(client);
}

void MainClientResized(std::int32_t width, std::int32_t height) {
  const GraphicWindow& screen = Window(0);
  if (screen.width > 0 && screen.height > 0) {
    SetZoom(static_cast<std::int32_t>(std::int64_t{width} * 100 / screen.width),
            static_cast<std::int32_t>(std::int64_t{height} * 100 / screen.height));
  }
  RequestRefresh();
}

bool Fullscreen() { return s_screen.fullscreen; }

// The full-screen view is a desktop window fitted to the screen, so the key needs no display
// mode: it shows the picture at its own size, as _set_display_setting with that size would.
void ToggleFullscreenByKey() {
  if (s_screen.fullscreen) {
    LeaveFullscreen();
    return;
  }
  SaveOffsets();
  SetZoom(100, 100);
  const GraphicWindow& screen = Window(0);
  EnterFullscreenView(screen.width, screen.height);
}

void RestoreDisplayModeAtExit() {
  if (!s_screen.fullscreen) return;
  s_screen.fullscreen = false;
  platform::Active().SetFullscreen(0, false);
}

void ResetScreen() { s_screen = {}; }

namespace cmd {

// 0x05C percentage: the zoom on both axes.
script::Flow _set_window_zoom() {
  const std::int32_t p = script::EvalValue();
  if (!SetWindowPar(p, p)) {
    base::StopProgram();
    return script::Flow::Stop;
  }
  return script::Flow::Continue;
}

// 0x071 horizontal %, vertical %.
script::Flow _set_window_zoom_xy() {
  const std::int32_t px = script::EvalValue(), py = script::EvalValue();
  if (!SetWindowPar(px, py)) {
    base::StopProgram();
    return script::Flow::Stop;
  }
  return script::Flow::Continue;
}

// 0x073 relative flag, window, x, y: moves the display window's client origin; flag 0 means
// relative to the main window's client origin.
script::Flow _move_window() {
  const std::int32_t screen_coordinates = script::EvalValue();
  GraphicWindow* record = WindowOperand(script::EvalValue());
  std::int32_t x = script::EvalValue(), y = script::EvalValue();
  if (!record || record->display < 0) return script::Flow::Continue;
  if (screen_coordinates == 0) {
    const platform::Rect main = MainClient();
    x += main.x;
    y += main.y;
  }
  platform::Active().SetPosition(record->display, x, y);
  return script::Flow::Continue;
}

// 0x018 relative flag, window, variables x, y, w, h.
script::Flow _get_window_pos() {
  const std::int32_t screen_coordinates = script::EvalValue();
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::int32_t vx = script::EvalVarIndex(), vy = script::EvalVarIndex();
  const std::int32_t vw = script::EvalVarIndex(), vh = script::EvalVarIndex();
  if (!record) return script::Flow::Continue;
  platform::Rect client = platform::Active().ClientRect(record->display < 0 ? 0 : record->display);
  if (screen_coordinates == 0) {
    const platform::Rect main = MainClient();
    client.x -= main.x;
    client.y -= main.y;
  }
  script::SetVar(vx, client.x);
  script::SetVar(vy, client.y);
  script::SetVar(vw, record->width);
  script::SetVar(vh, record->height);
  return script::Flow::Continue;
}

// 0x060 variables w, h: the desktop size.
script::Flow _get_desktop_size() {
  const std::int32_t vw = script::EvalVarIndex(), vh = script::EvalVarIndex();
  const platform::DisplayMode desktop = platform::Active().DesktopMode();
  script::SetVar(vw, desktop.width);
  script::SetVar(vh, desktop.height);
  return script::Flow::Continue;
}

// 0x072 variable, index.
script::Flow _get_system_metrics() {
  const std::int32_t v = script::EvalVarIndex();
  script::SetVar(v, SystemMetric(script::EvalValue()));
  return script::Flow::Continue;
}

// 0x082 variable, index.
script::Flow _get_device_caps() {
  const std::int32_t v = script::EvalVarIndex();
  script::SetVar(v, DeviceCap(script::EvalValue()));
  return script::Flow::Continue;
}

// 0x081 variables result, width, height, bits, mode number: result 0 when the mode exists.
script::Flow _enum_display_mode() {
  const std::int32_t vr = script::EvalVarIndex(), vw = script::EvalVarIndex();
  const std::int32_t vh = script::EvalVarIndex(), vb = script::EvalVarIndex();
  const std::int32_t n = script::EvalValue();
  const std::vector<platform::DisplayMode> modes = platform::Active().DisplayModes();
  if (n < 0 || static_cast<std::size_t>(n) >= modes.size()) {
    script::SetVar(vr, 1);
    return script::Flow::Continue;
  }
  const platform::DisplayMode& m = modes[static_cast<std::size_t>(n)];
  script::SetVar(vr, 0);
  script::SetVar(vw, m.width);
  script::SetVar(vh, m.height);
  script::SetVar(vb, m.bits);
  return script::Flow::Continue;
}

// 0x080 variable, width, height, bits: the result a test-only display change gives.
script::Flow _test_display_mode() {
  const std::int32_t v = script::EvalVarIndex();
  const std::int32_t w = script::EvalValue(), h = script::EvalValue(), bits = script::EvalValue();
  script::SetVar(v, TestMode(w, h, bits));
  return script::Flow::Continue;
}

// 0x07E width, height, bits, restart mode, menu mode [, variable with a remembered refresh
// rate]: full screen. The refresh rate stays the desktop's, so the variable is only read.
script::Flow _set_display_setting() {
  const std::int32_t w = script::EvalValue(), h = script::EvalValue(), bits = script::EvalValue();
  script::EvalValue();  // restart mode: a desktop view never needs a restart
  const std::int32_t menu_mode = script::EvalValue();
  if (!script::AtInstructionEnd()) script::EvalVarIndex();
  const int result = EnterFullscreen(w, h, bits, menu_mode);
  return result <= 1 ? script::Flow::Yield : script::Flow::Continue;
}

// 0x07F: back to the window.
script::Flow restore_display_setting() {
  LeaveFullscreen();
  return script::Flow::Continue;
}

// 0x09F variable, selector: selector 0 gives the full-screen flag.
script::Flow _get_fullscreen() {
  const std::int32_t v = script::EvalVarIndex();
  if (script::EvalValue() == 0) script::SetVar(v, s_screen.fullscreen ? 1 : 0);
  return script::Flow::Continue;
}

// 0x0B1 window, displayed flag: turns a window into a shown or an off-screen one, keeping
// its picture; window 260 is the scratch record of the move.
script::Flow change_window() {
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::int32_t shown = script::EvalValue();
  if (!record || WindowNumber(*record) == kScratchWindow || WindowNumber(*record) == 0) return script::Flow::Continue;
  GraphicWindow& scratch = Window(kScratchWindow);
  bool ok = true;
  if (shown != 0) {
    if (record->kind == 1 || record->bitmap == 0) return script::Flow::Continue;
    if (scratch.bitmap != 0) ReleaseWindow(scratch);
    const std::int32_t x = record->pos_x, y = record->pos_y;
    ok = MoveRecord(*record, scratch, 0, x, y) && MoveRecord(scratch, *record, 1, x, y);
  } else {
    if (record->kind == 0 || record->bitmap == 0) return script::Flow::Continue;
    if (scratch.bitmap != 0) ReleaseWindow(scratch);
    platform::Rect client = platform::Active().ClientRect(record->display < 0 ? 0 : record->display);
    const platform::Rect main = MainClient();
    const std::int32_t x = client.x - main.x, y = client.y - main.y;
    ok = MoveRecord(*record, scratch, 0, x, y) && MoveRecord(scratch, *record, 0, x, y);
  }
  if (!ok) {
    base::ErrorBox(Text().change_failed, platform::box::kIconExclamation);
    base::StopProgram();
    return script::Flow::Stop;
  }
  return script::Flow::Continue;
}

}  // namespace cmd
}  // namespace graphics
