// Window commands that reach the desktop: other programs' windows, showing and activating the
// display windows of the graphic windows, and exchanging two windows' pictures.
#include <utility>

#include "graphics/window.h"
#include "platform/host.h"
#include "script/machine.h"
#include "script/strings.h"
#include "script/variables.h"
#include "system/commands.h"

namespace sys {
namespace {

using script::Flow;

// The host display that stands for graphic window w: its own, the main window for an
// off-screen window, -1 for a number outside the table or a window that was never made.
int DisplayOf(std::int32_t w) {
  const graphics::GraphicWindow* record = graphics::FindWindow(w);
  if (!record || !record->Exists()) return -1;
  return record->display >= 0 ? record->display : 0;
}

}  // namespace

namespace cmd {

// var, class, title: another program's top-level window. Scripts look for the windows of the
// system they were made for, which a desktop of today does not have: always 0, none found.
Flow _find_window() {
  const std::int32_t var = script::EvalVarIndex();
  script::ReadTextOperand(0);
  script::ReadTextOperand(1);
  script::SetVar(var, 0);
  return Flow::Continue;
}

// w, command: 0 hides the window's display window, any other command shows it.
Flow _show_window() {
  const std::int32_t w = script::EvalValue();
  const std::int32_t command = script::EvalValue();
  if (const int display = DisplayOf(w); display >= 0) platform::Active().ShowDisplay(display, command != 0);
  return Flow::Continue;
}

// w: the window's display window to the top, with the focus.
Flow _activate_window() {
  const std::int32_t w = script::EvalValue();
  if (const int display = DisplayOf(w); display >= 0) platform::Active().RaiseDisplay(display);
  return Flow::Continue;
}

// a, b: the two windows exchange their pictures; nothing else changes, nothing is presented.
Flow _swap_pictures() {
  graphics::GraphicWindow* a = graphics::FindWindow(script::EvalValue());
  graphics::GraphicWindow* b = graphics::FindWindow(script::EvalValue());
  if (!a || !b || a == b) return Flow::Continue;
  std::swap(a->bitmap, b->bitmap);
  std::swap(a->picture, b->picture);
  return Flow::Continue;
}

}  // namespace cmd
}  // namespace sys
