// The shared 256-colour palette, its fade and the palette commands (library 1).
#include "graphics/palette.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "base/error.h"
#include "graphics/commands.h"
#include "graphics/operands.h"
#include "graphics/window.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/machine.h"
#include "script/variables.h"

namespace graphics {
namespace {

using Table = std::array<std::uint8_t, kPaletteEntries * 4>;

// The static entries 0-9 and 246-255 as a 256-colour desktop gives them (red, green, blue).
constexpr std::uint8_t kStaticColours[20][3] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00}, {0x00, 0x00, 0x80},
    {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0}, {0xC0, 0xDC, 0xC0}, {0xA6, 0xCA, 0xF0},
    {0xFF, 0xFB, 0xF0}, {0xA0, 0xA0, 0xA4}, {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00},
    {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};
constexpr int kFirstFaded = 10;   // entries 10-245 can fade
constexpr int kLastFaded = 245;
constexpr std::uint8_t kReserved = 1;  // logical-palette flag of the fade-able range

// The palette window: 160 x 160, 16 x 16 squares of 10 x 10 pixels.
constexpr std::int32_t kGridSquare = 10;
constexpr std::int32_t kPaletteWindowSize = 16 * kGridSquare;
constexpr std::int32_t kPaletteWindowStyle = static_cast<std::int32_t>(0x80C00000u);
constexpr std::int32_t kDefaultWindowX = 240, kDefaultWindowY = 400;

struct PaletteState {
  Table script{};        // ScriptPalette: blue, green, red, 0
  Table shown{};         // ShownPalette: the script colours through the fade
  Table logical{};       // display mirror: red, green, blue, flags
  Table applied{};       // ShownPalette as of the last ApplyPalette: what the displays show
  std::array<std::uint8_t, kPaletteEntries> fade_able{};  // 1 = follows the fade
  bool refresh_requested = false;  // ApplyPalette on the next tick (after resizes)
  std::int32_t window_x = kDefaultWindowX;  // palette window position relative to the main
  std::int32_t window_y = kDefaultWindowY;  // window's client origin, kept while it is closed
};
PaletteState s_palette;

struct Messages {
  std::string window_failed;  // the palette window could not be created
};
const Messages& Text() {
  static const Messages m{platform::Utf8ToSjis("palette window の初期化に失敗しました")};
  return m;
}

// The fade colour channel c (0 blue, 1 green, 2 red) of an 0x00BBGGRR value.
int ColourChannel(std::uint32_t rgb, int c) { return static_cast<int>((rgb >> (8 * (2 - c))) & 0xFF); }

// The fade amount and colour of the current level. A script may store any value in the level
// variable; it is taken as 0-511 (a level below 0 fades like 0).
void FadeParameters(int& amount, std::uint32_t& colour) {
  const std::int32_t level = std::clamp<std::int32_t>(script::GetVar(kVarFadeLevel), 0, 511);
  if (level < 256) {
    amount = 255 - level;
    colour = static_cast<std::uint32_t>(script::GetVar(kVarFadeLowColour));
  } else {
    amount = level - 256;
    colour = static_cast<std::uint32_t>(script::GetVar(kVarFadeHighColour));
  }
}

// Writes the shown and logical colours of entry i from its script colour.
void ShowEntry(int i, int amount, std::uint32_t colour) {
  std::uint8_t* s = &s_palette.script[static_cast<std::size_t>(4 * i)];
  std::uint8_t* d = &s_palette.shown[static_cast<std::size_t>(4 * i)];
  for (int c = 0; c < 3; ++c) {
    d[c] = s_palette.fade_able[static_cast<std::size_t>(i)] ? FadeChannel(s[c], ColourChannel(colour, c), amount) : s[c];
  }
  d[3] = 0;
  std::uint8_t* l = &s_palette.logical[static_cast<std::size_t>(4 * i)];
  l[0] = d[2];
  l[1] = d[1];
  l[2] = d[0];
}

void StoreScript(int i, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  std::uint8_t* s = &s_palette.script[static_cast<std::size_t>(4 * i)];
  s[0] = blue;
  s[1] = green;
  s[2] = red;
  s[3] = 0;
}

void FillPaletteGrid(GraphicWindow& record) {
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      FillRect(0, 16 * row + column, false, record, column * kGridSquare, row * kGridSquare, kGridSquare, kGridSquare,
               false);
    }
  }
  PresentWhole(record);
}

}  // namespace

const std::uint8_t* ScriptPalette() { return s_palette.script.data(); }
const std::uint8_t* ShownPalette() { return s_palette.shown.data(); }
const std::uint8_t* LogicalPalette() { return s_palette.logical.data(); }
const std::uint8_t* AppliedPalette() { return s_palette.applied.data(); }

void SetPaletteEntry(int i, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  if (i < 0 || i >= kPaletteEntries) return;
  StoreScript(i, red, green, blue);
  int amount = 0;
  std::uint32_t colour = 0;
  FadeParameters(amount, colour);
  ShowEntry(i, amount, colour);
}

void SetPaletteEntryRgb(int i, std::uint32_t rgb) {
  SetPaletteEntry(i, static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                  static_cast<std::uint8_t>(rgb >> 16));
}

void StoreScriptEntry(int i, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  if (i >= 0 && i < kPaletteEntries) StoreScript(i, red, green, blue);
}

std::uint32_t PaletteEntryRgb(int i) {
  if (i < 0 || i >= kPaletteEntries) return 0;
  const std::uint8_t* s = &s_palette.script[static_cast<std::size_t>(4 * i)];
  return static_cast<std::uint32_t>(s[2]) | static_cast<std::uint32_t>(s[1]) << 8 | static_cast<std::uint32_t>(s[0]) << 16;
}

bool FadeAble(int i) { return i >= 0 && i < kPaletteEntries && s_palette.fade_able[static_cast<std::size_t>(i)] != 0; }

void SetFadeAble(int i, bool fade_able) {
  if (i >= 0 && i < kPaletteEntries) s_palette.fade_able[static_cast<std::size_t>(i)] = fade_able ? 1 : 0;
}

void RecomputeShown() {
  int amount = 0;
  std::uint32_t colour = 0;
  FadeParameters(amount, colour);
  for (int i = kFirstFaded; i <= kLastFaded; ++i) ShowEntry(i, amount, colour);
}

void ApplyPalette() {
  s_palette.applied = s_palette.shown;
  // Every shown 8-bit picture is painted whole, so drawing that was not presented yet
  // appears with the new colours too (loaders rely on it).
  for (int n = 0; n < kWindowCount; ++n) {
    GraphicWindow& record = Window(n);
    if (record.Exists() && record.picture.depth == 8 && record.Shown()) PresentWhole(record);
  }
}

void ApplyUnlessBatched() {
  // The next instruction applies when it is one of the palette commands 0x100-0x10F.
  const script::ScriptImage* image = script::LevelImage(script::CurrentLevel());
  const std::uint32_t ip = script::Ip();
  if (image && std::uint64_t{ip} + 2 <= image->size) {
    const int opcode = image->data()[ip] | image->data()[ip + 1] << 8;
    if (opcode >= 0x100 && opcode <= 0x10F) return;
  }
  ApplyPalette();
}

void FadeTick() {
  const std::int32_t level = script::GetVar(kVarFadeLevel);
  const std::int32_t target = script::GetVar(kVarFadeTarget);
  const std::int32_t step = script::GetVar(kVarFadeStep);
  if (level == target || step == 0) return;
  // The step is a distance: its sign does not matter, and the level stops at the target.
  const std::int64_t distance = std::llabs(static_cast<std::int64_t>(step));
  std::int64_t next = level < target ? std::min<std::int64_t>(std::int64_t{level} + distance, target)
                                     : std::max<std::int64_t>(std::int64_t{level} - distance, target);
  script::SetVar(kVarFadeLevel, static_cast<std::int32_t>(next));
  RecomputeShown();
  ApplyPalette();
}

void RequestRefresh() { s_palette.refresh_requested = true; }

void ServeRefresh() {
  if (!s_palette.refresh_requested) return;
  s_palette.refresh_requested = false;
  ApplyPalette();
}

void CreatePalette() {
  s_palette = {};
  for (int k = 0; k < 20; ++k) {
    const int i = k < 10 ? k : 236 + k;
    StoreScript(i, kStaticColours[k][0], kStaticColours[k][1], kStaticColours[k][2]);
  }
  for (int i = 0; i < kPaletteEntries; ++i) {
    const bool faded = i >= kFirstFaded && i <= kLastFaded;
    s_palette.fade_able[static_cast<std::size_t>(i)] = faded ? 1 : 0;
    const std::uint8_t* s = &s_palette.script[static_cast<std::size_t>(4 * i)];
    std::uint8_t* d = &s_palette.shown[static_cast<std::size_t>(4 * i)];
    std::copy(s, s + 4, d);
    std::uint8_t* l = &s_palette.logical[static_cast<std::size_t>(4 * i)];
    l[0] = s[2];
    l[1] = s[1];
    l[2] = s[0];
    l[3] = faded ? kReserved : 0;
  }
  s_palette.applied = s_palette.shown;
}

void ReleasePalette() {
  // The tables are plain memory; what remains is the palette window's place.
  if (PaletteWindowOpen()) TogglePaletteWindow();
}

bool PaletteWindowOpen() { return Window(kPaletteWindow).Exists(); }

bool TogglePaletteWindow() {
  GraphicWindow& record = Window(kPaletteWindow);
  platform::Host& host = platform::Active();
  if (record.Exists()) {
    if (record.Shown()) {
      const platform::Rect main = host.ClientRect(0);
      const platform::Rect own = host.ClientRect(record.display);
      s_palette.window_x = own.x - main.x;
      s_palette.window_y = own.y - main.y;
    }
    ReleaseWindow(record);
    return true;
  }
  if (!OpenWindow(record, 1, 0, s_palette.window_x, s_palette.window_y, kPaletteWindowSize, kPaletteWindowSize,
                  kPaletteWindowStyle, 0)) {
    base::ErrorBox(Text().window_failed, platform::box::kIconExclamation);
    base::StopProgram();
    return false;
  }
  FillPaletteGrid(record);
  return true;
}

// --- library 1 ---
namespace cmd {

// 0x100: shows the palette.
script::Flow _palette_apply() {
  ApplyPalette();
  return script::Flow::Continue;
}

// 0x101 index, red, green, blue.
script::Flow _set_palette() {
  const std::int32_t i = script::EvalValue();
  const std::int32_t r = script::EvalValue(), g = script::EvalValue(), b = script::EvalValue();
  SetPaletteEntry(i, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
  ApplyUnlessBatched();
  return script::Flow::Continue;
}

// 0x102 index, RGB value.
script::Flow _set_palette_rgb() {
  const std::int32_t i = script::EvalValue();
  SetPaletteEntryRgb(i, static_cast<std::uint32_t>(script::EvalValue()));
  ApplyUnlessBatched();
  return script::Flow::Continue;
}

// 0x103 level: sets the fade level at once.
script::Flow _set_fade_level() {
  script::SetVar(kVarFadeLevel, script::EvalValue());
  RecomputeShown();
  ApplyUnlessBatched();
  return script::Flow::Continue;
}

// 0x110: waits until the fade reached its target; the instruction runs again each slice.
script::Flow _wait_fade() {
  if (script::GetVar(kVarFadeLevel) != script::GetVar(kVarFadeTarget) && script::GetVar(kVarFadeStep) != 0) {
    script::SetIp(script::InstructionStart());
    return script::Flow::Yield;
  }
  script::SetIp(script::InstructionEnd());
  ApplyUnlessBatched();
  return script::Flow::Yield;
}

// 0x111 index, red, green, blue, without applying.
script::Flow _set_palette_noapply() {
  const std::int32_t i = script::EvalValue();
  const std::int32_t r = script::EvalValue(), g = script::EvalValue(), b = script::EvalValue();
  SetPaletteEntry(i, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
  return script::Flow::Continue;
}

// 0x112 index, RGB value, without applying.
script::Flow _set_palette_rgb_noapply() {
  const std::int32_t i = script::EvalValue();
  SetPaletteEntryRgb(i, static_cast<std::uint32_t>(script::EvalValue()));
  return script::Flow::Continue;
}

// 0x113 variables red, green, blue, index: the script colour of the entry.
script::Flow _get_palette() {
  const std::int32_t vr = script::EvalVarIndex(), vg = script::EvalVarIndex(), vb = script::EvalVarIndex();
  const std::uint32_t rgb = PaletteEntryRgb(script::EvalValue());
  script::SetVar(vr, static_cast<std::int32_t>(rgb & 0xFF));
  script::SetVar(vg, static_cast<std::int32_t>((rgb >> 8) & 0xFF));
  script::SetVar(vb, static_cast<std::int32_t>((rgb >> 16) & 0xFF));
  return script::Flow::Continue;
}

// 0x114 variable, index: the script colour as 0x00BBGGRR.
script::Flow _get_palette_rgb() {
  const std::int32_t v = script::EvalVarIndex();
  script::SetVar(v, static_cast<std::int32_t>(PaletteEntryRgb(script::EvalValue())));
  return script::Flow::Continue;
}

// 0x115 index, flag: whether the entry follows the fade.
script::Flow _set_palette_flag() {
  const std::int32_t i = script::EvalValue();
  SetFadeAble(i, script::EvalValue() != 0);
  return script::Flow::Continue;
}

// 0x116 variable, index.
script::Flow _get_palette_flag() {
  const std::int32_t v = script::EvalVarIndex();
  script::SetVar(v, FadeAble(script::EvalValue()) ? 1 : 0);
  return script::Flow::Continue;
}

namespace {
void SetBlock() {
  const std::int32_t first = script::EvalValue();
  const std::int32_t var = script::EvalValue();
  const std::int32_t count = script::EvalValue();
  for (std::int64_t k = std::max<std::int64_t>(0, -std::int64_t{first}); k < count && first + k < kPaletteEntries; ++k) {
    SetPaletteEntryRgb(static_cast<int>(first + k), static_cast<std::uint32_t>(script::GetVar(var + k)));
  }
}
}  // namespace

// 0x117 first index, first variable, count: entries from RGB values in variables.
script::Flow _set_palette_block() {
  SetBlock();
  ApplyUnlessBatched();
  return script::Flow::Continue;
}

// 0x118: as 0x117 without applying.
script::Flow _set_palette_block_noapply() {
  SetBlock();
  return script::Flow::Continue;
}

// 0x119 first variable, first index, count: the entries' script colours into variables.
script::Flow _get_palette_block() {
  const std::int32_t var = script::EvalValue();
  const std::int32_t first = script::EvalValue();
  const std::int32_t count = script::EvalValue();
  for (std::int64_t k = std::max<std::int64_t>(0, -std::int64_t{first}); k < count && first + k < kPaletteEntries; ++k) {
    script::SetVar(var + k, static_cast<std::int32_t>(PaletteEntryRgb(static_cast<int>(first + k))));
  }
  return script::Flow::Continue;
}

}  // namespace cmd
}  // namespace graphics
