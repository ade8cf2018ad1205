// Choices.
//
// Item fields: value; text (kept as written, expanded whenever it is drawn); type 0 text,
// 1 graphic; x, y relative to the Select origin (graphic items give their own; x -3 marks
// an icon item); width, height; three looks (window, x, y) — normal x -1: never drawn,
// pressed x -2: cannot be chosen; warp point (-1: computed); tab key; the four neighbours.
#include "text/choice.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/error.h"
#include "frame/input.h"
#include "graphics/anime.h"
#include "graphics/blit.h"
#include "graphics/operands.h"
#include "graphics/screen.h"
#include "graphics/window.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/text_expand.h"
#include "script/variables.h"
#include "text/glyphs.h"

namespace text {
namespace {

constexpr std::size_t kMaxItems = 256;
constexpr int kLookBase[3] = {1005, 1009, 1013};  // normal, highlight, pressed style variables

struct Look {
  std::int32_t window = 0, x = 0, y = 0;
};

struct Item {
  std::int32_t value = 0;
  std::string text;               // text items: the text as written
  std::int32_t type = 0;          // 0 text, 1 graphic
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  std::array<Look, 3> looks{};    // normal, highlight, pressed
  std::int32_t warp_x = -1, warp_y = -1;
  std::int32_t tab = 0;
  std::int32_t up = 0, down = 0, left = 0, right = 0;
};

struct Trigger {
  bool enabled = false;
  std::int32_t value = 0;
};

struct Choices {
  std::vector<Item> items;             // the ChoiceList, at most 256
  std::int32_t result_var = 0;         // variable that receives the chosen value
  std::int32_t target = 0;             // window the items are drawn into
  std::int32_t origin_x = 0, origin_y = 0;
  std::int32_t current = -1;           // -1 none
  int drawn = 0;                       // 0 not highlighted, 1 by hover, 2 by key or press
  bool pointer_ignore = false;         // Select does not look at the pointer
  bool warp = false;                   // Select moves the pointer to the current item
  int depth = 8;                       // of the work pictures
  std::array<Trigger, 256> triggers{}; // by virtual-key code (1, 2, 4 the buttons)
};
Choices s_choice;

const std::string& SelectFailed() {
  static const std::string text = platform::Utf8ToSjis("初期化に失敗しました(Select)");
  return text;
}

bool Valid(std::int32_t i) { return i >= 0 && static_cast<std::size_t>(i) < s_choice.items.size(); }
Item& ItemAt(std::int32_t i) { return s_choice.items[static_cast<std::size_t>(i)]; }

bool IsIcon(const Item& item) { return item.type == 1 && item.x == -3; }

// Item rectangles lie relative to the origin; an icon item is hit in any rectangle of the
// hit list its icon number (its y) names, in the target's coordinates.
bool Hits(const Item& item, std::int32_t px, std::int32_t py) {
  if (IsIcon(item)) return graphics::IconHit(item.y, px, py);
  const std::int32_t x = s_choice.origin_x + item.x, y = s_choice.origin_y + item.y;
  return px >= x && px < x + item.w && py >= y && py < y + item.h;
}

std::int32_t FirstHit(std::int32_t px, std::int32_t py) {
  for (std::size_t i = 0; i < s_choice.items.size(); ++i) {
    if (Hits(s_choice.items[i], px, py)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// Draws item i in look 0 normal, 1 highlight, 2 pressed.
void DrawItem(std::int32_t i, int look) {
  if (!Valid(i)) return;
  const Item& item = ItemAt(i);
  const Look& l = item.looks[static_cast<std::size_t>(look)];
  if (IsIcon(item)) {
    graphics::DrawIcon(l.x);  // an icon item's look is the icon program its x names
    return;
  }
  if (item.type == 1 && item.looks[0].x == -1) return;
  graphics::GraphicWindow* source = graphics::FindWindow(l.window);
  graphics::GraphicWindow* target = graphics::FindWindow(s_choice.target);
  if (!source || !target) return;
  graphics::CopyRect(0, -1, false, *source, l.x, l.y, item.w, item.h, *target, s_choice.origin_x + item.x,
                     s_choice.origin_y + item.y, true);
}

void Choose(std::int32_t i) {
  script::SetVar(s_choice.result_var, ItemAt(i).value);
  s_choice.drawn = 0;
  base::StatePop();
}

bool EndWithTrigger(int code) {
  const Trigger& t = s_choice.triggers[static_cast<std::size_t>(code & 0xFF)];
  if (!t.enabled) return false;
  script::SetVar(s_choice.result_var, t.value);
  base::StatePop();
  return true;
}

void MoveTo(std::int32_t j, bool always) {
  if (!Valid(j)) return;
  if (j == s_choice.current && !always) return;
  if (j != s_choice.current && s_choice.drawn != 0) DrawItem(s_choice.current, 0);
  s_choice.current = j;
  DrawItem(j, 1);
  s_choice.drawn = 2;
}

void Neighbour(int code) {
  if (!Valid(s_choice.current)) {
    if (!s_choice.items.empty()) MoveTo(0, false);
    return;
  }
  const Item& item = ItemAt(s_choice.current);
  switch (code) {
    case frame::kKeyLeft: MoveTo(item.left, false); break;
    case frame::kKeyRight: MoveTo(item.right, false); break;
    case frame::kKeyUp: MoveTo(item.up, false); break;
    case frame::kKeyDown: MoveTo(item.down, false); break;
    default: break;
  }
}

void TabMove(bool shift) {
  const std::int32_t from = s_choice.drawn == 0 || !Valid(s_choice.current)
                                ? (shift ? 1 : -1)
                                : ItemAt(s_choice.current).tab;
  std::int32_t best = -1;
  for (std::size_t i = 0; i < s_choice.items.size(); ++i) {
    const std::int32_t tab = s_choice.items[i].tab;
    if (!shift && tab > from && (best < 0 || tab < ItemAt(best).tab)) best = static_cast<std::int32_t>(i);
    if (shift && tab < from && (best < 0 || tab > ItemAt(best).tab)) best = static_cast<std::int32_t>(i);
  }
  if (best < 0) {
    for (std::size_t i = 0; i < s_choice.items.size(); ++i) {
      const std::int32_t tab = s_choice.items[i].tab;
      if (best < 0 || (!shift && tab < ItemAt(best).tab) || (shift && tab > ItemAt(best).tab)) {
        best = static_cast<std::int32_t>(i);
      }
    }
  }
  if (best >= 0) MoveTo(best, true);
}

// The point the pointer warps to for item i, in the target's client coordinates.
void WarpPointer(std::int32_t i) {
  const Item& item = ItemAt(i);
  const std::int32_t zx = graphics::ZoomX() > 0 ? graphics::ZoomX() : 100;
  const std::int32_t zy = graphics::ZoomY() > 0 ? graphics::ZoomY() : 100;
  std::int32_t x = 0, y = 0;
  if (item.warp_x != -1) {
    x = item.warp_x * zx / 100;
    y = item.warp_y * zy / 100;
  } else {
    std::int32_t left = s_choice.origin_x + item.x, top = s_choice.origin_y + item.y, w = item.w, h = item.h;
    // An icon item warps into its icon's first rectangle (in the target's coordinates).
    if (IsIcon(item) && !graphics::IconFirstRect(item.y, left, top, w, h)) return;
    x = (left + (w < 121 ? 3 * w / 4 : w - 30)) * zx / 100;
    y = (top + (h <= 60 ? h / 2 : h - 30)) * zy / 100;
  }
  const graphics::GraphicWindow* target = graphics::FindWindow(s_choice.target);
  const int display = target && target->display >= 0 ? target->display : 0;
  platform::Host& host = platform::Active();
  const platform::Rect client = host.ClientRect(display);
  host.SetCursorPos(client.x + x, client.y + y);
}

// The item under the pointer in the target's picture coordinates; -1 none.
std::int32_t ItemUnderPointer() {
  const graphics::GraphicWindow* target = graphics::FindWindow(s_choice.target);
  const int display = target && target->display >= 0 ? target->display : 0;
  platform::Host& host = platform::Active();
  std::int32_t sx = 0, sy = 0;
  host.CursorPos(sx, sy);
  const platform::Rect client = host.ClientRect(display);
  const std::int32_t zx = graphics::ZoomX() > 0 ? graphics::ZoomX() : 100;
  const std::int32_t zy = graphics::ZoomY() > 0 ? graphics::ZoomY() : 100;
  const std::int32_t px = (sx - client.x) * 100 / zx, py = (sy - client.y) * 100 / zy;
  std::int32_t last = -1;
  for (std::size_t i = 0; i < s_choice.items.size(); ++i) {
    if (Hits(s_choice.items[i], px, py)) last = static_cast<std::int32_t>(i);
  }
  return last;
}

std::string Expanded(const std::string& text) {
  std::vector<char> out(script::kExpandBytes);
  const std::size_t n = script::ExpandText(std::span<char>(out.data(), out.size()), text, script::ExpandMode::Plain);
  return std::string(out.data(), n);
}

struct SavedStyle {
  std::array<std::int32_t, 5> values{};
  SavedStyle() {
    for (int i = 0; i < 4; ++i) values[static_cast<std::size_t>(i)] = script::GetVar(kVarTextColour + i);
    values[4] = script::GetVar(kVarMessageSpeed);
  }
  ~SavedStyle() {
    for (int i = 0; i < 4; ++i) script::SetVar(kVarTextColour + i, values[static_cast<std::size_t>(i)]);
    script::SetVar(kVarMessageSpeed, values[4]);
  }
};

void UseLook(int look) {
  for (int i = 0; i < 4; ++i) script::SetVar(kVarTextColour + i, script::GetVar(kLookBase[look] + i));
  script::SetVar(kVarTextStyle, script::GetVar(kLookBase[look] + 3) & ~4);
}

// Step 3 of Select for one look; false when a work picture could not be made.
bool DrawLookPicture(int look, std::int32_t mode, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height) {
  graphics::GraphicWindow& work = graphics::Window(graphics::kFirstWorkWindow + look);
  graphics::GraphicWindow* target = graphics::FindWindow(s_choice.target);
  if (width != 0 && height != 0) {
    if (!work.Exists() || work.picture.width < width || work.picture.height < height) {
      work.width = width;
      work.height = height;
      if (!graphics::CreatePicture(work, s_choice.depth)) return false;
    }
    if (!(script::GetVar(kLookBase[look] + 3) & 4)) {
      if (target) graphics::CopyRect(0, -1, false, *target, x, y, width, height, work, 0, 0, false);
    } else {
      graphics::FillRect(0, script::GetVar(kLookBase[look] + 2), false, work, 0, 0, width, height, false);
    }
  }
  UseLook(look);
  const bool vertical = VerticalWriting();
  std::int32_t widest = 0, tallest = 0;
  if (look == 0 && !vertical) {
    std::int32_t row = 0;
    for (Item& item : s_choice.items) {
      if (item.type != 0) continue;
      const std::string text = Expanded(item.text);
      const Extent e = MeasureString(text);
      DrawTextString(work, text, 0, row);
      item.x = 0;
      item.y = row;
      item.h = e.h;
      item.looks[0] = {graphics::kFirstWorkWindow, 0, row};
      item.w = mode == 0 ? width : e.w;
      widest = std::max(widest, e.w);
      row += e.h;
    }
    if (mode == 1) {
      for (Item& item : s_choice.items) {
        if (item.type == 0) item.w = widest;
      }
    }
    return true;
  }
  if (look == 0) {
    std::vector<Extent> sizes;
    std::int32_t total = 0;
    for (Item& item : s_choice.items) {
      if (item.type != 0) continue;
      const Extent e = MeasureString(Expanded(item.text));
      item.y = 0;
      item.w = e.w;
      item.h = mode == 0 ? height : e.h;
      tallest = std::max(tallest, e.h);
      total += e.w;
      sizes.push_back(e);
    }
    // Columns abut from right to left, item 0 rightmost.
    std::int32_t right = total;
    for (Item& item : s_choice.items) {
      if (item.type != 0) continue;
      if (mode == 1) item.h = tallest;
      right -= item.w;
      item.x = right;
      item.looks[0] = {graphics::kFirstWorkWindow, right, 0};
      DrawTextString(work, Expanded(item.text), right + item.w, 0);
    }
    return true;
  }
  for (Item& item : s_choice.items) {
    if (item.type != 0) continue;
    DrawTextString(work, Expanded(item.text), vertical ? item.x + item.w : item.x, item.y);
    item.looks[static_cast<std::size_t>(look)] = {graphics::kFirstWorkWindow + look, item.x, item.y};
  }
  return true;
}

void DrawAll(std::uint32_t flags) {
  const bool vertical = VerticalWriting();
  for (std::size_t i = 0; i < s_choice.items.size(); ++i) {
    const Item& item = s_choice.items[i];
    const bool current = static_cast<std::int32_t>(i) == s_choice.current;
    std::uint32_t suppress = 0;
    if (item.type == 0) suppress = current ? 0x100 : 0x200;
    else if (IsIcon(item)) suppress = current ? 0x1000 : 0x8000;
    else suppress = current ? 0x400 : 0x2000;
    if (!vertical && (flags & suppress)) continue;
    DrawItem(static_cast<std::int32_t>(i), current ? 1 : 0);
  }
}

}  // namespace

void ChoicePointerMove(int window, std::int32_t x, std::int32_t y) {
  if (window != s_choice.target) return;
  const std::int32_t i = FirstHit(x, y);
  if (i < 0) {
    if (s_choice.drawn == 2) {
      DrawItem(s_choice.current, 1);
      s_choice.drawn = 1;
    }
    return;
  }
  if (i != s_choice.current) {
    if (s_choice.drawn != 0) DrawItem(s_choice.current, 0);
    if (s_choice.drawn == 0) s_choice.drawn = 1;
    s_choice.current = i;
    DrawItem(i, 1);
  } else if (s_choice.drawn == 2) {
    const graphics::GraphicWindow* target = graphics::FindWindow(s_choice.target);
    if (!target || target->hit_left == -1) DrawItem(i, 1);
  }
}

void ChoicePrimaryDown(int window, std::int32_t x, std::int32_t y) {
  if (window != s_choice.target || s_choice.triggers[1].enabled) return;
  for (std::size_t k = 0; k < s_choice.items.size(); ++k) {
    const Item& item = s_choice.items[k];
    if (!Hits(item, x, y) || item.looks[2].x == -2) continue;
    const auto i = static_cast<std::int32_t>(k);
    if (s_choice.drawn != 0 && s_choice.current != i) DrawItem(s_choice.current, 0);
    s_choice.current = i;
    DrawItem(i, 2);
    s_choice.drawn = 2;
    return;
  }
}

void ChoicePrimaryUp(int window, std::int32_t x, std::int32_t y) {
  if (EndWithTrigger(1)) return;
  if (window != s_choice.target || s_choice.drawn != 2) return;
  const std::int32_t i = FirstHit(x, y);
  if (i >= 0 && ItemAt(i).looks[2].x != -2) Choose(i);
}

void ChoiceButtonUp(int code, std::int32_t, std::int32_t) { EndWithTrigger(code); }

bool ChoiceTriggerBound(int code) { return s_choice.triggers[static_cast<std::size_t>(code & 0xFF)].enabled; }

void ChoiceKeyDown(int code, bool shift) {
  switch (code) {
    case frame::kKeyEnter:
    case frame::kKeySpace:
      if (EndWithTrigger(frame::kKeyEnter)) return;
      if (Valid(s_choice.current) && ItemAt(s_choice.current).looks[2].x != -2) {
        DrawItem(s_choice.current, 2);
        s_choice.drawn = 2;
      }
      return;
    case frame::kKeyLeft:
    case frame::kKeyRight:
    case frame::kKeyUp:
    case frame::kKeyDown:
      if (!EndWithTrigger(code)) Neighbour(code);
      return;
    case 0x62:
    case 0x64:
    case 0x66:
    case 0x68: {
      const int as = code == 0x62 ? frame::kKeyDown : code == 0x64 ? frame::kKeyLeft : code == 0x66 ? frame::kKeyRight : frame::kKeyUp;
      if (!EndWithTrigger(code) && !EndWithTrigger(as)) Neighbour(as);
      return;
    }
    case frame::kKeyPad0:
      if (!EndWithTrigger(code)) EndWithTrigger(frame::kKeyEscape);
      return;
    case frame::kKeyTab: TabMove(shift); return;
    default: EndWithTrigger(code); return;
  }
}

void ChoiceKeyUp(int code) {
  if (code != frame::kKeyEnter && code != frame::kKeySpace) return;
  if (s_choice.triggers[frame::kKeyEnter].enabled) return;
  if (Valid(s_choice.current) && ItemAt(s_choice.current).looks[2].x != -2) Choose(s_choice.current);
}

void ResetChoicesForRestart() { s_choice.pointer_ignore = false; }
void ResetChoices() { s_choice = {}; }

namespace cmd {
namespace {
void SetTrigger(int code, bool enabled, std::int32_t value) {
  if (code < 0 || code > 255) return;
  s_choice.triggers[static_cast<std::size_t>(code)] = {enabled, enabled ? value : 0};
}
void AddItem(Item item) {
  // The list holds 256 items; further ones are not added.
  if (s_choice.items.size() >= kMaxItems) return;
  s_choice.items.push_back(std::move(item));
}
}  // namespace

script::Flow _clear_choices() {
  s_choice.items.clear();
  return script::Flow::Continue;
}

// 0x015 value, text.
script::Flow _add_choice() {
  Item item;
  item.value = script::EvalValue();
  item.text = script::ReadInlineString();
  const auto n = static_cast<std::int32_t>(s_choice.items.size());
  if (static_cast<std::size_t>(n) >= kMaxItems) return script::Flow::Continue;
  if (!VerticalWriting()) {
    item.down = 0;
    item.left = item.right = n;
    item.up = n > 0 ? n - 1 : n;
    if (n > 0) ItemAt(n - 1).down = n;
    if (n > 0) ItemAt(0).up = n;
  } else {
    item.left = 0;
    item.up = item.down = n;
    item.right = n > 0 ? n - 1 : n;
    if (n > 0) ItemAt(n - 1).left = n;
    if (n > 0) ItemAt(0).right = n;
  }
  AddItem(std::move(item));
  return script::Flow::Continue;
}

// 0x01A value, tab key, x, y, width, height, then normal, highlight and pressed looks.
script::Flow _add_choice_graphic() {
  Item item;
  item.type = 1;
  item.value = script::EvalValue();
  item.tab = script::EvalValue();
  item.x = script::EvalValue(), item.y = script::EvalValue();
  item.w = script::EvalValue(), item.h = script::EvalValue();
  for (Look& l : item.looks) l = {script::EvalValue(), script::EvalValue(), script::EvalValue()};
  const auto n = static_cast<std::int32_t>(s_choice.items.size());
  item.up = item.down = item.left = item.right = n;
  AddItem(std::move(item));
  return script::Flow::Continue;
}

// 0x016 variable, flags, window, x, y, width, height.
script::Flow Select() {
  const std::int32_t var = script::EvalVarIndex();
  const auto flags = static_cast<std::uint32_t>(script::EvalValue());
  const std::int32_t window = script::EvalValue();
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  const std::int32_t width = script::EvalValue(), height = script::EvalValue();
  if (!graphics::WindowOperand(window)) return script::Flow::Continue;
  if (flags & 1) {
    s_choice.target = window;
    bool ok = true;
    {
      SavedStyle saved;
      script::SetVar(kVarMessageSpeed, 0);
      const std::int32_t mode = static_cast<std::int32_t>((flags >> 4) & 0xF);
      for (int look = 0; look < 3 && ok; ++look) ok = DrawLookPicture(look, mode, x, y, width, height);
      if (ok) {
        s_choice.result_var = var;
        s_choice.current = 0;
        const std::int32_t now = script::GetVar(var);
        for (std::size_t i = 0; i < s_choice.items.size(); ++i) {
          if (s_choice.items[i].value == now) s_choice.current = static_cast<std::int32_t>(i);
        }
        s_choice.origin_x = x;
        s_choice.origin_y = y;
        s_choice.drawn = 1;
        const std::int32_t under = s_choice.pointer_ignore ? -1 : ItemUnderPointer();
        if (flags & 0x10000) s_choice.current = -1;
        else if (!s_choice.warp && under >= 0) s_choice.current = under;
        else if (s_choice.warp && under != s_choice.current && Valid(s_choice.current)) WarpPointer(s_choice.current);
        DrawAll(flags);
      }
    }
    if (!ok) {
      base::ErrorBox(SelectFailed(), platform::box::kIconExclamation);
      base::StopProgram();
      return script::Flow::Stop;
    }
  }
  s_choice.result_var = var;
  if (!(flags & 2)) return script::Flow::Continue;
  base::StatePush(kStateChoice);
  return script::Flow::Yield;
}

// 0x019 width variable, height variable: the size the text items need.
script::Flow _get_choices_size() {
  const std::int32_t wv = script::EvalVarIndex(), hv = script::EvalVarIndex();
  script::SetVar(wv, 0);
  script::SetVar(hv, 0);
  SavedStyle saved;
  UseLook(0);
  script::SetVar(kVarMessageSpeed, 0);
  std::int32_t w = 0, h = 0;
  for (const Item& item : s_choice.items) {
    if (item.type != 0) continue;
    const Extent e = MeasureString(Expanded(item.text));
    if (!VerticalWriting()) {
      w = std::max(w, e.w);
      h += e.h;
    } else {
      w += e.w;
      h = std::max(h, e.h);
    }
  }
  script::SetVar(wv, w);
  script::SetVar(hv, h);
  return script::Flow::Continue;
}

script::Flow _set_choice_cancel() {
  const std::int32_t value = script::EvalValue();
  SetTrigger(2, true, value);
  SetTrigger(frame::kKeyEscape, true, value);
  return script::Flow::Continue;
}

script::Flow _clear_choice_cancel() {
  SetTrigger(2, false, 0);
  SetTrigger(frame::kKeyEscape, false, 0);
  return script::Flow::Continue;
}

// 0x06D item, up, down, left, right.
script::Flow _set_choice_links() {
  const std::int32_t i = script::EvalValue();
  std::int32_t links[4];
  for (std::int32_t& l : links) l = script::EvalValue();
  if (Valid(i)) {
    Item& item = ItemAt(i);
    item.up = links[0], item.down = links[1], item.left = links[2], item.right = links[3];
  }
  return script::Flow::Continue;
}

script::Flow _set_choice_direct() {
  const std::int32_t value = script::EvalValue();
  SetTrigger(1, true, value);
  SetTrigger(frame::kKeyEnter, true, value);
  return script::Flow::Continue;
}

script::Flow _clear_choice_direct() {
  SetTrigger(1, false, 0);
  SetTrigger(frame::kKeyEnter, false, 0);
  return script::Flow::Continue;
}

script::Flow _set_choice_trigger() {
  const std::int32_t index = script::EvalValue(), value = script::EvalValue();
  SetTrigger(frame::KeyIndexCode(index), true, value);
  return script::Flow::Continue;
}

script::Flow _clear_choice_trigger() {
  SetTrigger(frame::KeyIndexCode(script::EvalValue()), false, 0);
  return script::Flow::Continue;
}

// 0x08C variable: the current item's value (0 while none is current).
script::Flow _get_choice_value() {
  const std::int32_t var = script::EvalVarIndex();
  script::SetVar(var, Valid(s_choice.current) ? ItemAt(s_choice.current).value : 0);
  return script::Flow::Continue;
}

script::Flow _set_choice_warp() {
  s_choice.warp = script::EvalValue() != 0;
  return script::Flow::Continue;
}

// 0x0C9 depth: the three work pictures are made again at the configured work size.
script::Flow _set_choice_depth() {
  s_choice.depth = script::EvalValue();
  const base::Config& config = base::GetConfig();
  for (int n = graphics::kFirstWorkWindow; n < graphics::kFirstWorkWindow + 3; ++n) {
    graphics::GraphicWindow& work = graphics::Window(n);
    work.width = base::ConfiguredSize(config.work_width(), 1632);
    work.height = base::ConfiguredSize(config.work_height(), 1204);
    if (!graphics::CreatePicture(work, s_choice.depth)) {
      base::StopProgram();
      return script::Flow::Stop;
    }
  }
  return script::Flow::Continue;
}

// 0x0E0 0 item, x, y.
script::Flow _set_choice_warp_point() {
  const std::int32_t i = script::EvalValue(), x = script::EvalValue(), y = script::EvalValue();
  if (Valid(i)) {
    ItemAt(i).warp_x = x;
    ItemAt(i).warp_y = y;
  }
  return script::Flow::Continue;
}

script::Flow _get_choice_count() {
  script::SetVar(script::EvalVarIndex(), static_cast<std::int32_t>(s_choice.items.size()));
  return script::Flow::Continue;
}

script::Flow _get_choice_index() {
  script::SetVar(script::EvalVarIndex(), s_choice.current);
  return script::Flow::Continue;
}

namespace {
script::Flow GetChoiceText(bool at_offset, bool expand) {
  char* out = script::StringVariable(script::EvalValue());
  const std::int32_t offset = at_offset ? script::EvalValue() : 0;
  const std::int32_t i = script::EvalValue();
  if (!Valid(i) || offset < 0 || offset >= 256) return script::Flow::Continue;
  const std::string text = expand ? Expanded(ItemAt(i).text) : ItemAt(i).text;
  const std::size_t room = 255 - static_cast<std::size_t>(offset);
  const std::size_t n = std::min(text.size(), room);
  std::memcpy(out + offset, text.data(), n);
  out[static_cast<std::size_t>(offset) + n] = 0;
  return script::Flow::Continue;
}
}  // namespace

script::Flow _get_choice_text_6() { return GetChoiceText(true, true); }
script::Flow _get_choice_text_7() { return GetChoiceText(true, false); }
script::Flow _get_choice_text_8() { return GetChoiceText(false, true); }
script::Flow _get_choice_text_9() { return GetChoiceText(false, false); }

script::Flow _clear_choice_triggers() {
  s_choice.triggers.fill({});
  return script::Flow::Continue;
}

// 0x0E0 11 item, x, y, width and height variables.
script::Flow _get_choice_rect() {
  const std::int32_t i = script::EvalValue();
  std::int32_t vars[4];
  for (std::int32_t& v : vars) v = script::EvalVarIndex();
  if (Valid(i)) {
    const Item& item = ItemAt(i);
    script::SetVar(vars[0], item.x);
    script::SetVar(vars[1], item.y);
    script::SetVar(vars[2], item.w);
    script::SetVar(vars[3], item.h);
  }
  return script::Flow::Continue;
}

script::Flow _set_choice_key() {
  const std::int32_t code = script::EvalValue(), value = script::EvalValue();
  SetTrigger(code, true, value);
  return script::Flow::Continue;
}

script::Flow _clear_choice_key() {
  SetTrigger(script::EvalValue(), false, 0);
  return script::Flow::Continue;
}

script::Flow _set_pointer_ignore() {
  s_choice.pointer_ignore = script::EvalValue() != 0;
  return script::Flow::Continue;
}

script::Flow _get_pointer_ignore() {
  script::SetVar(script::EvalVarIndex(), s_choice.pointer_ignore ? 1 : 0);
  return script::Flow::Continue;
}

}  // namespace cmd
}  // namespace text
