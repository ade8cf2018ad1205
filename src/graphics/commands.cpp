// The graphics commands whose handlers have left their modules: operands are read here and
// the work is the module's (the copies: graphics/blit).
#include "graphics/commands.h"

#include "base/error.h"
#include "graphics/blit.h"
#include "graphics/operands.h"
#include "graphics/window.h"
#include "script/machine.h"

namespace graphics {
namespace cmd {
namespace {
script::Flow CopyCommand(bool key_is_rgb, bool present) {
  const std::int32_t pattern = script::EvalValue();
  const std::int32_t key = script::EvalValue();
  GraphicWindow* source = WindowOperand(script::EvalValue());
  const std::int32_t sx = script::EvalValue(), sy = script::EvalValue();
  const std::int32_t w = script::EvalValue(), h = script::EvalValue();
  GraphicWindow* dest = source ? WindowOperand(script::EvalValue()) : nullptr;
  const std::int32_t dx = script::EvalValue(), dy = script::EvalValue();
  if (!source || !dest) return script::Flow::Continue;
  if (CopyRect(pattern, key, key_is_rgb, *source, sx, sy, w, h, *dest, dx, dy, present) == 1) {
    base::StatePush(base::kPatternCopy);
    return script::Flow::Yield;
  }
  return script::Flow::Continue;
}
}  // namespace

// 0x007 / 0x0A6 / 0x0CB / 0x0CD pattern, key, source, sx, sy, w, h, destination, dx, dy.
script::Flow _copy() { return CopyCommand(false, true); }
script::Flow _copy_rgb() { return CopyCommand(true, true); }
script::Flow _copy_hidden() { return CopyCommand(false, false); }
script::Flow _copy_rgb_hidden() { return CopyCommand(true, false); }

// 0x098 window, x, y, w, h: the rectangle into the window's display window (an off-screen
// window's display window is the main window), 1:1.
script::Flow _present_rect() {
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  const std::int32_t w = script::EvalValue(), h = script::EvalValue();
  if (record) PresentInto(*record, *record, {x, y, w, h}, x, y);
  return script::Flow::Continue;
}

}  // namespace cmd
}  // namespace graphics
