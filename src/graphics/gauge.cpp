// The gauge display and its command library extend01.
#include "graphics/gauge.h"

#include <algorithm>
#include <cstdlib>

#include "graphics/blit.h"
#include "graphics/commands.h"
#include "graphics/operands.h"
#include "graphics/screen.h"
#include "graphics/window.h"
#include "script/machine.h"
#include "script/variables.h"

namespace graphics {
namespace {

constexpr int kBarSkin = 32, kNeedleSkin = 33, kCursorSkin = 34, kOverlaySkin = 35;
constexpr std::int32_t kLeft = 348, kTop = 4, kWidth = 452, kHeight = 51;
constexpr std::int32_t kFull = 413, kCursorMin = 9;

struct Gauge {
  std::int32_t mode = -1;           // 0: drawing allowed; any other value draws nothing
  std::int32_t active = 0;          // 1: redrawn every tick
  int target = -1;                  // the window drawn into; -1 none yet
  std::int32_t bar_shown = 0, bar_target = 0;        // bar length, 0-413
  std::int32_t limit = -1;                           // -1 none, else where the over-limit look starts
  std::int32_t needle_shown = -1, needle_target = -1;  // 0-413; shown -1: no needle
  std::int32_t cursor_shown = 0, cursor_target = 0;  // 9-413
  std::int32_t cursor_frame = 0;                     // 0-3
  std::int32_t badge_position = 0;                   // 0 none, else 9-413
  std::int32_t badge_state = 0;                      // 0-12, the badge's animation step
  std::int32_t overlay_state = 0;                    // 0 none, 1-13 the overlay's step
};
Gauge s_gauge;

// The per-channel mask blend of a skin piece over the target: A + blend[mask][target - A],
// so mask 0 shows the skin and 255 nearly keeps what was there. Pieces that do not fit the
// pictures are cut; a picture that is not 24-bit draws nothing.
void MaskedDraw(int skin, std::int32_t sx, std::int32_t sy, std::int32_t mask_rows, std::int32_t w, std::int32_t h,
                GraphicWindow& target, std::int32_t dx, std::int32_t dy) {
  const GraphicWindow& s = Window(skin);
  if (!s.Exists() || !target.Exists() || s.picture.depth != 24 || target.picture.depth != 24) return;
  Origin a{&s.picture, sx, sy}, m{&s.picture, sx, sy + mask_rows}, d{&target.picture, dx, dy};
  if (!ClipTogether(w, h, {&a, &m, &d})) return;
  for (std::int32_t j = 0; j < h; ++j) {
    const std::uint8_t* pa = s.picture.At(a.x, a.y + j);
    const std::uint8_t* pm = s.picture.At(m.x, m.y + j);
    std::uint8_t* out = target.picture.At(d.x, d.y + j);
    for (std::int32_t i = 0; i < 3 * w; ++i) out[i] = static_cast<std::uint8_t>(pa[i] + BlendDelta(pm[i], out[i] - pa[i]));
  }
}

void Copy(int skin, std::int32_t sx, std::int32_t sy, std::int32_t w, GraphicWindow& target, std::int32_t dx) {
  CopyRect(0, -1, false, Window(skin), sx, sy, w, kHeight, target, dx, kTop, false);
}

void DrawBadge(GraphicWindow& target) {
  const std::int32_t x = std::max(kLeft, s_gauge.badge_position + 339);
  const std::int32_t state = s_gauge.badge_state;
  // The entry slides in from the top edge as ever lower slices of frame 1.
  constexpr std::int32_t kSliceY[4] = {29, 22, 14, 2};
  if (state >= 0 && state <= 3) {
    const std::int32_t y = kSliceY[state];
    MaskedDraw(kNeedleSkin, 39, y, 32, 39, 32 - y, target, x, kTop);
    return;
  }
  int frame = 0;
  std::int32_t y = 23;
  switch (state) {
    case 4: frame = 1, y = 9; break;
    case 5: frame = 1, y = 16; break;
    case 7:
    case 11: frame = 1; break;
    case 8:
    case 10: frame = 2; break;
    case 9: frame = 3; break;
    default: frame = 0; break;
  }
  MaskedDraw(kNeedleSkin, 39 * frame, 0, 32, 39, 32, target, x, y);
}

std::int32_t ScaleClamped(std::int32_t v, std::int32_t low) { return std::clamp(GaugeScale(v), low, kFull); }

}  // namespace

void GaugeInit() { s_gauge = {}; }

std::int32_t GaugeScale(std::int32_t value) { return static_cast<std::int32_t>(std::int64_t{value} * kFull / 1000); }
std::int32_t GaugeUnscale(std::int32_t pixels) { return static_cast<std::int32_t>(std::int64_t{pixels} * 1000 / kFull); }

std::int32_t GaugeEase(std::int32_t shown, std::int32_t target) {
  if (shown == target) return shown;
  const std::int64_t gap = std::llabs(std::int64_t{target} - shown);
  const std::int64_t step = std::clamp<std::int64_t>(gap / 8, 2, 6);
  if (gap <= step) return target;
  return static_cast<std::int32_t>(target > shown ? shown + step : shown - step);
}

void GaugeDraw(bool tick) {
  GraphicWindow* found = FindWindow(s_gauge.target);
  if (!found || !found->Exists()) return;
  GraphicWindow& t = *found;
  Gauge& g = s_gauge;
  g.bar_shown = GaugeEase(g.bar_shown, g.bar_target);
  const std::int32_t b = g.bar_shown, limit = g.limit;
  if (limit == -1 || b <= limit) {
    Copy(kBarSkin, 0, 51, b + 13, t, kLeft);
  } else {
    Copy(kBarSkin, 0, 51, limit + 13, t, kLeft);
    Copy(kBarSkin, limit + 13, 0, b - limit, t, 361 + limit);
  }
  Copy(kBarSkin, b + 13, 102, 429 - b, t, 361 + b);
  if (g.needle_shown != -1) {
    g.needle_shown = GaugeEase(g.needle_shown, g.needle_target);
    MaskedDraw(kNeedleSkin, 156, 0, 26, 2, 26, t, 360 + g.needle_shown, 13);
  }
  g.cursor_shown = GaugeEase(g.cursor_shown, g.cursor_target);
  MaskedDraw(kCursorSkin, 36 * g.cursor_frame, 0, 51, 36, 51, t, std::max(kLeft, kLeft + g.cursor_shown), kTop);
  if (tick) g.cursor_frame = (g.cursor_frame + 1) % 4;
  if (g.badge_position != 0) {
    DrawBadge(t);
    if (tick) g.badge_state = g.badge_state == 6 || g.badge_state > 11 ? 7 : g.badge_state + 1;
  }
  if (g.overlay_state >= 1 && g.overlay_state <= 13) {
    const std::int32_t image = g.overlay_state == 13 ? 3 : (g.overlay_state - 1) / 4;
    MaskedDraw(kOverlaySkin, 0, 84 * image, 42, 434, 41, t, 358, kTop);
    if (g.overlay_state < 13) ++g.overlay_state;
  }
  if (t.kind == 1) PresentZoomed(t, kLeft, kTop, kWidth, kHeight, t, kLeft, kTop);
}

void GaugeTick() {
  if (s_gauge.active != 0 && s_gauge.mode == 0) GaugeDraw(true);
}

namespace cmd {
namespace {

// The sub-commands, by number; each reads its one operand, if any.
script::Flow GaugeCommand(int sub) {
  Gauge& g = s_gauge;
  auto value = [] { return script::EvalValue(); };
  auto result = [](std::int32_t v) { script::SetVar(script::EvalVarIndex(), v); };
  switch (sub) {
    case 0: g.active = 0, g.mode = value(); break;
    case 1:
      g.active = 0;
      if (g.mode == 0) {
        g.limit = g.needle_shown = g.needle_target = -1;
        g.cursor_frame = g.badge_position = g.badge_state = g.overlay_state = 0;
      }
      break;
    case 2: g.active = value(); break;
    case 3: result(g.active); break;
    case 4: {
      GraphicWindow* w = WindowOperand(value());
      if (w) g.target = WindowNumber(*w);
      break;
    }
    case 5: {
      const std::int32_t tick = value();
      if (g.mode == 0) GaugeDraw(tick != 0);
      break;
    }
    case 6: g.cursor_shown = g.cursor_target = ScaleClamped(value(), kCursorMin); break;
    case 7: g.cursor_target = ScaleClamped(value(), kCursorMin); break;
    case 8: result(g.cursor_shown); break;
    case 9: result(g.cursor_target); break;
    case 10: result(GaugeUnscale(g.cursor_shown)); break;
    case 11: result(GaugeUnscale(g.cursor_target)); break;
    case 12: {
      const std::int32_t v = value();
      g.badge_position = v == 0 ? 0 : ScaleClamped(v, kCursorMin);
      g.badge_state = 0;
      break;
    }
    case 13: g.badge_state = 6; break;
    case 14: result(g.badge_state >= 6 ? 1 : 0); break;
    case 15: g.bar_shown = g.bar_target = ScaleClamped(value(), 0); break;
    case 16: g.bar_target = ScaleClamped(value(), 0); break;
    case 17: {
      const std::int32_t v = value();
      g.limit = v == -1 ? -1 : ScaleClamped(v, 0);
      break;
    }
    case 18: result(g.bar_shown); break;
    case 19: result(g.bar_target); break;
    case 20: result(GaugeUnscale(g.bar_shown)); break;
    case 21: result(GaugeUnscale(g.bar_target)); break;
    case 22: g.overlay_state = 1; break;
    case 23: result(g.overlay_state >= 13 ? 1 : 0); break;
    case 24: {
      const std::int32_t v = value();
      g.needle_shown = g.needle_target = v == -1 ? -1 : ScaleClamped(v, 0);
      break;
    }
    case 25: g.needle_target = ScaleClamped(value(), 0); break;
    case 26: result(g.needle_shown == g.needle_target ? 1 : 0); break;
    default: break;
  }
  return script::Flow::Continue;
}

}  // namespace

script::Flow extend01_0() { return GaugeCommand(0); }
script::Flow extend01_1() { return GaugeCommand(1); }
script::Flow extend01_2() { return GaugeCommand(2); }
script::Flow extend01_3() { return GaugeCommand(3); }
script::Flow extend01_4() { return GaugeCommand(4); }
script::Flow extend01_5() { return GaugeCommand(5); }
script::Flow extend01_6() { return GaugeCommand(6); }
script::Flow extend01_7() { return GaugeCommand(7); }
script::Flow extend01_8() { return GaugeCommand(8); }
script::Flow extend01_9() { return GaugeCommand(9); }
script::Flow extend01_10() { return GaugeCommand(10); }
script::Flow extend01_11() { return GaugeCommand(11); }
script::Flow extend01_12() { return GaugeCommand(12); }
script::Flow extend01_13() { return GaugeCommand(13); }
script::Flow extend01_14() { return GaugeCommand(14); }
script::Flow extend01_15() { return GaugeCommand(15); }
script::Flow extend01_16() { return GaugeCommand(16); }
script::Flow extend01_17() { return GaugeCommand(17); }
script::Flow extend01_18() { return GaugeCommand(18); }
script::Flow extend01_19() { return GaugeCommand(19); }
script::Flow extend01_20() { return GaugeCommand(20); }
script::Flow extend01_21() { return GaugeCommand(21); }
script::Flow extend01_22() { return GaugeCommand(22); }
script::Flow extend01_23() { return GaugeCommand(23); }
script::Flow extend01_24() { return GaugeCommand(24); }
script::Flow extend01_25() { return GaugeCommand(25); }
script::Flow extend01_26() { return GaugeCommand(26); }

}  // namespace cmd
}  // namespace graphics
