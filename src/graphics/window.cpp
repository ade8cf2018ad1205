// The window table: records, pictures, placement of display windows, z-order, fills and the
// record commands.
#include "graphics/window.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/config.h"
#include "base/error.h"
#include "graphics/commands.h"
#include "graphics/operands.h"
#include "graphics/palette.h"
#include "graphics/screen.h"
#include "graphics/transition.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/machine.h"
#include "script/variables.h"

namespace graphics {
namespace {

// Largest picture side accepted; larger requests fail like an allocation failure.
constexpr std::int32_t kMaxSide = 16384;
constexpr std::int32_t kCaptionBits = 0x00C00000;

struct WindowTable {
  std::array<GraphicWindow, kWindowCount> records{};  // window n is records[n]
  std::int32_t next_serial = 0;  // last picture serial handed out (field 36 of a new picture)
  std::uint64_t memory_limit = kPictureMemoryLimit;  // pixel bytes all pictures may hold
};
WindowTable s_table;

struct Messages {
  std::string init_failed;    // create_window gave up
  std::string dib_failed;     // the picture memory could not be had
  std::string win_failed;     // the display window could not be created
  std::string rgb_into_8bit;  // an RGB fill into an 8-bit picture
  std::string bad_window;     // a window number outside 0-260 (%d)
};
const Messages& Text() {
  static const Messages m{
      platform::Utf8ToSjis("初期化に失敗しました(create_window)"),
      platform::Utf8ToSjis("画面が確保できません(CreateDIB)"),
      platform::Utf8ToSjis("画面が作成できません(CreateWin)"),
      platform::Utf8ToSjis("8 bit window へ 24bit cls を実行しようとしました。"),
      platform::Utf8ToSjis("ウィンドウ番号が範囲外です(%d)"),
  };
  return m;
}

platform::PixelView ViewOf(const GraphicWindow& record) {
  const Picture& p = record.picture;
  return {p.pixels.data(), p.width, p.height, p.stride, p.depth, p.depth == 8 ? AppliedPalette() : nullptr};
}

platform::Rect HostRect(Rect r) { return {r.x, r.y, r.w, r.h}; }

std::string MainTitle() { return platform::SjisToUtf8(base::GetConfig().title()); }

// Pointer-to-member table of the plain 32-bit fields, indexed by field number; nullptr for
// the handles and the 16-bit field.
using Field = std::int32_t GraphicWindow::*;
constexpr std::array<Field, 42> kFields = {
    &GraphicWindow::outer_width,           &GraphicWindow::outer_height,
    &GraphicWindow::width,                 &GraphicWindow::height,
    &GraphicWindow::row_pixels,            &GraphicWindow::height_copy1,
    &GraphicWindow::display_outer_width,   &GraphicWindow::display_outer_height,
    &GraphicWindow::display_client_width,  &GraphicWindow::display_client_height,
    &GraphicWindow::kind,                  &GraphicWindow::text_x,
    &GraphicWindow::text_y,                &GraphicWindow::text_left,
    &GraphicWindow::text_top,              &GraphicWindow::text_width,
    &GraphicWindow::text_height,           &GraphicWindow::tab_step,
    &GraphicWindow::line_start_x,          &GraphicWindow::text_parameter,
    &GraphicWindow::text_clear_mode,       &GraphicWindow::text_clear_colour,
    &GraphicWindow::backing_window,        &GraphicWindow::backing_x,
    &GraphicWindow::backing_y,             &GraphicWindow::backing_copy_mode,
    &GraphicWindow::palette_focus,         &GraphicWindow::drag,
    &GraphicWindow::hit_left,              &GraphicWindow::hit_top,
    &GraphicWindow::hit_right,             &GraphicWindow::hit_bottom,
    &GraphicWindow::z_key,                 &GraphicWindow::ex_style,
    &GraphicWindow::style,                 nullptr,  // 35 display window
    nullptr,                               nullptr,  // 36 bitmap, 37 pixels
    nullptr,                               &GraphicWindow::depth,  // 38 indent character
    &GraphicWindow::bytes_per_row,         &GraphicWindow::height_copy2,
};

// Pixel bytes the table's pictures hold now.
std::uint64_t PictureMemoryInUse() {
  std::uint64_t total = 0;
  for (const GraphicWindow& record : s_table.records) total += record.picture.pixels.size();
  return total;
}

bool AllocatePicture(GraphicWindow& record, int depth) {
  if ((depth != 8 && depth != 24) || record.width < 1 || record.height < 1 || record.width > kMaxSide ||
      record.height > kMaxSide) {
    return false;
  }
  const std::uint64_t bytes = std::uint64_t(record.bytes_per_row) * std::uint64_t(record.height);
  if (bytes > s_table.memory_limit - std::min(s_table.memory_limit, PictureMemoryInUse())) return false;
  Picture p;
  p.width = record.width;
  p.height = record.height;
  p.depth = depth;
  p.stride = record.bytes_per_row;
  if (!p.pixels.Allocate(bytes)) return false;
  // Clearing and painting the picture is work the slice pays for, like reading a file.
  platform::ChargeWork(platform::BytesWork(bytes));
  record.picture = std::move(p);
  record.bitmap = ++s_table.next_serial;
  return true;
}

// Fills rows of a clipped rectangle: 8-bit with one byte, 24-bit with blue, green, red.
void FillPixels(Picture& p, Rect r, const std::uint8_t bgr[3], std::uint8_t index) {
  if (p.depth == 8) {
    for (std::int32_t y = r.y; y < r.y + r.h; ++y) std::memset(p.At(r.x, y), index, static_cast<std::size_t>(r.w));
    return;
  }
  std::uint8_t* first = p.At(r.x, r.y);
  for (std::int32_t x = 0; x < r.w; ++x) std::memcpy(first + 3 * x, bgr, 3);
  for (std::int32_t y = r.y + 1; y < r.y + r.h; ++y) std::memcpy(p.At(r.x, y), first, static_cast<std::size_t>(r.w) * 3);
}

}  // namespace

GraphicWindow& Window(int n) { return s_table.records[static_cast<std::size_t>(n)]; }

GraphicWindow* FindWindow(std::int32_t n) {
  return n >= 0 && n < kWindowCount ? &s_table.records[static_cast<std::size_t>(n)] : nullptr;
}

int WindowNumber(const GraphicWindow& record) { return static_cast<int>(&record - s_table.records.data()); }

Rect ClipToPicture(Rect r, std::int32_t w, std::int32_t h) {
  const std::int64_t x0 = std::max<std::int64_t>(r.x, 0), y0 = std::max<std::int64_t>(r.y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.x} + r.w, w);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{r.y} + r.h, h);
  if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
  return {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 - x0),
          static_cast<std::int32_t>(y1 - y0)};
}

void SetPictureMemoryLimit(std::uint64_t bytes) { s_table.memory_limit = bytes; }

void InitWindows(std::int32_t screen_width, std::int32_t screen_height) {
  // Runs before the host exists: display windows are closed by ReleaseAllWindows.
  s_table = {};
  GraphicWindow& screen = s_table.records[0];
  screen.width = screen_width;
  screen.height = screen_height;
  screen.kind = 1;
  screen.style = static_cast<std::int32_t>(kMainWindowStyle);
  screen.display = 0;
  RecomputeDisplaySizes(screen);
}

bool CreateScreenPicture() {
  GraphicWindow& screen = Window(0);
  platform::Active().SetClientSize(0, screen.width, screen.height);
  return CreatePicture(screen, 8);
}

bool CreateWorkWindows(std::int32_t width, std::int32_t height, int depth) {
  for (int n = kFirstWorkWindow; n < kFirstWorkWindow + 3; ++n) {
    GraphicWindow& record = Window(n);
    if (!OpenWindow(record, 0, 0, 0, 0, width, height, 0, 0)) return false;
    if (depth != 8 && !CreatePicture(record, depth)) return false;
  }
  return true;
}

void ReleaseAllWindows() {
  for (int n = kWindowCount - 1; n >= 0; --n) {
    GraphicWindow& record = Window(n);
    if (record.bitmap != 0 || (n != 0 && record.display == n)) ReleaseWindow(record);
  }
}

bool CreatePicture(GraphicWindow& record, int depth) {
  record.picture = {};
  record.bitmap = 0;
  record.depth = depth;
  record.text_width = record.width;
  record.text_height = record.height;
  record.row_pixels = static_cast<std::int32_t>((std::int64_t{record.width} + 7) & ~std::int64_t{7});
  record.bytes_per_row = static_cast<std::int32_t>(std::int64_t{depth} / 8 * record.row_pixels);
  record.height_copy1 = record.height;
  record.height_copy2 = record.height;
  record.text_x = record.text_y = record.text_left = record.text_top = 0;
  record.tab_step = record.line_start_x = record.text_parameter = 0;
  record.text_clear_mode = record.text_clear_colour = 0;
  record.indent_char = 0;
  record.drag = 1;
  const std::int32_t margin = WindowNumber(record) == 0 ? 0 : -1;
  record.hit_left = record.hit_top = record.hit_right = record.hit_bottom = margin;
  const bool valid_depth = depth == 8 || depth == 24;
  while (!AllocatePicture(record, depth)) {
    // A depth other than 8 or 24 can never succeed: one message, then failure.
    if (base::ErrorBox(Text().dib_failed, platform::box::kIconExclamation | platform::box::kRetryCancel) ==
            platform::box::kAnswerCancel ||
        !valid_depth) {
      return false;
    }
  }
  if (record.Shown()) PresentWhole(record);
  return true;
}

void ReleaseWindow(GraphicWindow& record) {
  const int n = WindowNumber(record);
  // The main window belongs to the program, not to window 0: only its picture goes.
  if (n != 0 && record.display == n) platform::Active().CloseDisplay(n);
  record.picture = {};
  record.bitmap = 0;
  record.display = -1;
  UpdateZOrder();
}

bool PlaceWindow(GraphicWindow& record, std::int32_t x, std::int32_t y) {
  const int n = WindowNumber(record);
  platform::Host& host = platform::Active();
  if (record.kind != 1) {
    record.display = 0;
    record.pos_x = x;
    record.pos_y = y;
    return true;
  }
  RecomputeDisplaySizes(record);
  if (n == 0) {
    record.display = 0;
    host.SetClientSize(0, record.width, record.height);
    host.SetZoom(0, ZoomX(), ZoomY());
    UpdateZOrder();
    return true;
  }
  // The client origin lies (x, y) from the main window's client origin; the outer window is
  // kept on the screen.
  const FrameMetrics frame = FrameOf(record);
  const platform::Rect main = host.ClientRect(0);
  const platform::DisplayMode desktop = host.DesktopMode();
  std::int32_t outer_x = main.x + x - frame.side;
  std::int32_t outer_y = main.y + y - frame.top;
  if (Fullscreen()) {
    ClampQuarterVisible(outer_x, outer_y, record.display_outer_width, record.display_outer_height);
  } else {
    outer_x = std::min(outer_x, desktop.width - 8);
    outer_y = std::min(outer_y, desktop.height - 8);
  }
  const platform::Rect client{outer_x + frame.side, outer_y + frame.top, record.width, record.height};
  if (record.display < 0) {
    const bool decorated = (record.style & kCaptionBits) == kCaptionBits;
    while (!host.OpenDisplay(n, MainTitle(), client, decorated)) {
      if (base::ErrorBox(Text().win_failed, platform::box::kIconExclamation | platform::box::kRetryCancel) ==
          platform::box::kAnswerCancel) {
        return false;
      }
    }
    record.display = n;
  } else {
    host.SetClientSize(n, record.width, record.height);
    host.SetPosition(n, client.x, client.y);
  }
  host.SetZoom(n, ZoomX(), ZoomY());
  host.ShowDisplay(n, true);
  UpdateZOrder();
  return true;
}

bool OpenWindow(GraphicWindow& record, std::int32_t kind, std::int32_t z_key, std::int32_t x, std::int32_t y,
                std::int32_t width, std::int32_t height, std::int32_t style, std::int32_t ex_style) {
  if (record.bitmap != 0) ReleaseWindow(record);
  record.kind = kind;
  record.z_key = z_key;
  record.width = width;
  record.height = height;
  record.style = static_cast<std::int32_t>(static_cast<std::uint32_t>(style) | kPopupStyle);
  record.ex_style = ex_style;
  if (!PlaceWindow(record, x, y)) return false;
  if (!CreatePicture(record, 8)) return false;
  UpdateZOrder();
  return true;
}

void PresentInto(GraphicWindow& target, const GraphicWindow& record, Rect source, std::int32_t dx, std::int32_t dy) {
  if (!record.Exists() || target.display < 0) return;
  const Rect clipped = ClipToPicture(source, record.picture.width, record.picture.height);
  if (clipped.Empty()) return;
  platform::Active().PresentAt(target.display, ViewOf(record), HostRect(clipped), dx + (clipped.x - source.x),
                               dy + (clipped.y - source.y));
}

void PresentRect(GraphicWindow& record, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  if (!record.Shown() || !record.Exists()) return;
  const Rect clipped = ClipToPicture({x, y, w, h}, record.picture.width, record.picture.height);
  if (clipped.Empty()) return;
  platform::Active().PresentAt(record.display, ViewOf(record), HostRect(clipped), clipped.x, clipped.y);
}

void PresentWhole(GraphicWindow& record) { PresentRect(record, 0, 0, record.picture.width, record.picture.height); }

std::vector<int> StackingOrder() {
  std::vector<int> order;
  for (int n = 0; n < kWindowCount; ++n) {
    if (s_table.records[static_cast<std::size_t>(n)].Shown()) order.push_back(n);
  }
  std::stable_sort(order.begin(), order.end(), [](int a, int b) {
    return s_table.records[static_cast<std::size_t>(a)].z_key < s_table.records[static_cast<std::size_t>(b)].z_key;
  });
  return order;
}

void UpdateZOrder() {
  const std::vector<int> order = StackingOrder();
  std::vector<int> displays;
  displays.reserve(order.size());
  for (int n : order) displays.push_back(s_table.records[static_cast<std::size_t>(n)].display);
  platform::Active().StackDisplays(displays);
}

int FillRect(int pattern, std::int32_t colour, bool is_rgb, GraphicWindow& record, std::int32_t x, std::int32_t y,
             std::int32_t w, std::int32_t h, bool present) {
  Picture& p = record.picture;
  if (!record.Exists()) return 0;
  std::uint8_t bgr[3] = {0, 0, 0};
  const std::uint8_t index = static_cast<std::uint8_t>(colour);
  if (p.depth == 8) {
    if (is_rgb) base::ErrorBox(Text().rgb_into_8bit, 0);
  } else if (is_rgb) {
    bgr[0] = static_cast<std::uint8_t>(colour >> 16);
    bgr[1] = static_cast<std::uint8_t>(colour >> 8);
    bgr[2] = static_cast<std::uint8_t>(colour);
  } else {
    std::memcpy(bgr, ScriptPalette() + 4 * index, 3);
  }
  // A pattern on a shown window with present is revealed step by step (the caller yields);
  // other kinds than off-screen with a pattern draw nothing. A pattern the reveal does not
  // know fills at once.
  if (record.kind != 0 && pattern != 0) {
    if (!(record.kind == 1 && present)) return 0;
    if (StartFillReveal(pattern, record, {x, y, w, h}, bgr, index)) return 1;
  }
  const Rect r = ClipToPicture({x, y, w, h}, p.width, p.height);
  if (!r.Empty()) {
    FillPixels(p, r, bgr, index);
    platform::ChargeWork(platform::PixelsWork(std::uint64_t(r.w) * std::uint64_t(r.h)));
  }
  if (record.Shown() && present && !r.Empty()) PresentRect(record, r.x, r.y, r.w, r.h);
  return 0;
}

bool GetWindowField(const GraphicWindow& record, std::int32_t number, std::int32_t& value) {
  if (number < 0 || number > 41) return false;
  switch (number) {
    case 35: value = record.display + 1; return true;  // a handle: 0 = none, 1 = the main window
    case 36:
    case 37: value = record.bitmap; return true;
    case 38: value = record.indent_char; return true;
    default: value = record.*kFields[static_cast<std::size_t>(number)]; return true;
  }
}

bool SetWindowField(GraphicWindow& record, std::int32_t number, std::int32_t value) {
  if (number < 0 || number > 41) return false;
  switch (number) {
    case 35:
    case 36:
    case 37: return true;  // handles stay the engine's
    case 38: record.indent_char = static_cast<std::uint16_t>(value); return true;
    default: record.*kFields[static_cast<std::size_t>(number)] = value; return true;
  }
}

// --- helpers of the graphics commands ---

namespace {
struct Feed {
  const std::int32_t* values = nullptr;  // a drawing program's operands; nullptr: the script's
  std::size_t left = 0;                  // values not yet taken
};
Feed s_feed;
}  // namespace

void FeedOperands(const std::int32_t* values, std::size_t count) { s_feed = {values, values ? count : 0}; }

std::int32_t OperandValue() {
  if (!s_feed.values) return script::EvalValue();
  if (s_feed.left == 0) return 0;
  --s_feed.left;
  return *s_feed.values++;
}

GraphicWindow* WindowOperand(std::int32_t n) {
  GraphicWindow* record = FindWindow(n);
  if (!record && !s_feed.values) {
    std::string text = Text().bad_window;
    const std::size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(n));
    script::Fault(text);
  }
  return record;
}

// --- commands ---
namespace cmd {
namespace {

script::Flow CreateWindowCommand(bool with_key) {
  GraphicWindow* record = WindowOperand(script::EvalValue());
  if (!record) return script::Flow::Continue;
  if (record->bitmap != 0) ReleaseWindow(*record);
  const std::int32_t kind = script::EvalValue();
  const std::int32_t z_key = with_key ? script::EvalValue() : 0;
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  const std::int32_t width = script::EvalValue(), height = script::EvalValue();
  const std::int32_t style = script::EvalValue(), ex_style = script::EvalValue();
  if (!OpenWindow(*record, kind, z_key, x, y, width, height, style, ex_style)) {
    base::ErrorBox(Text().init_failed, platform::box::kIconExclamation);
    base::StopProgram();
    return script::Flow::Stop;
  }
  return script::Flow::Continue;
}

script::Flow ClsCommand(bool is_rgb, bool present) {
  const std::int32_t pattern = script::EvalValue();
  const std::int32_t colour = script::EvalValue();
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  const std::int32_t w = script::EvalValue(), h = script::EvalValue();
  if (!record) return script::Flow::Continue;
  if (FillRect(pattern, colour, is_rgb, *record, x, y, w, h, present) == 1) {
    base::StatePush(base::kPatternFill);
    return script::Flow::Yield;
  }
  return script::Flow::Continue;
}

}  // namespace

// 0x002 window, kind, x, y, width, height, style, extended style.
script::Flow create_window() { return CreateWindowCommand(false); }
// 0x0A0 window, kind, z-order key, x, y, width, height, style, extended style.
script::Flow _create_window_ex() { return CreateWindowCommand(true); }

// 0x0A4 window, depth: a new cleared picture at that depth.
script::Flow _change_window_bit() {
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::int32_t depth = script::EvalValue();
  if (record) CreatePicture(*record, depth);
  return script::Flow::Continue;
}

// 0x003 window.
script::Flow _delete_window() {
  GraphicWindow* record = WindowOperand(script::EvalValue());
  if (record && record->bitmap != 0) ReleaseWindow(*record);
  return script::Flow::Continue;
}

// 0x0A5 variable, window: the bit depth.
script::Flow _get_window_bit() {
  const std::int32_t var = script::EvalVarIndex();
  GraphicWindow* record = WindowOperand(script::EvalValue());
  if (record) script::SetVar(var, record->depth);
  return script::Flow::Continue;
}

// 0x09D variable, window, field number.
script::Flow _get_window_value() {
  const std::int32_t var = script::EvalVarIndex();
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::int32_t number = script::EvalValue();
  std::int32_t value = 0;
  if (record && GetWindowField(*record, number, value)) script::SetVar(var, value);
  return script::Flow::Continue;
}

// 0x09E window, field number, value: stored without side effect.
script::Flow _set_window_value() {
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::int32_t number = script::EvalValue();
  const std::int32_t value = script::EvalValue();
  if (record) SetWindowField(*record, number, value);
  return script::Flow::Continue;
}

// 0x006 / 0x0A2 / 0x0CA / 0x0CC pattern, colour, window, x, y, w, h.
script::Flow _cls() { return ClsCommand(false, true); }
script::Flow _cls_rgb() { return ClsCommand(true, true); }
script::Flow _cls_hidden() { return ClsCommand(false, false); }
script::Flow _cls_rgb_hidden() { return ClsCommand(true, false); }

// 0x074 window, flag.
script::Flow _set_window_drag() {
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::int32_t flag = script::EvalValue();
  if (record) record->drag = flag;
  return script::Flow::Continue;
}

// 0x099 window, left, top, right, bottom.
script::Flow _set_window_hit_margin() {
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::int32_t l = script::EvalValue(), t = script::EvalValue();
  const std::int32_t r = script::EvalValue(), b = script::EvalValue();
  if (record) {
    record->hit_left = l;
    record->hit_top = t;
    record->hit_right = r;
    record->hit_bottom = b;
  }
  return script::Flow::Continue;
}

}  // namespace cmd
}  // namespace graphics
