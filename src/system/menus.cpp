// The menus scripts build: 256 slots, slot 0 the main window's menu, the others pop-up menus
// made on demand. A slot holds a menu shared with the items that open it as a sub-menu (and
// with a slot _menu_sub points at it), so a change made through one is seen through all.
// Items are addressed by position; flags are the menu-item flag bits as the scripts give
// them: 0x8 checked, 0x1 greyed, 0x2 disabled, 0x10 a sub-menu, 0x4 a picture.
//
// A pop-up menu is shown as a form listing its enabled items; the item chosen reaches the
// script as a menu command. The main window has no menu bar drawn yet: its items are kept
// for the scripts, and its height counts as 0 where the window is measured.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/error.h"
#include "frame/tick.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/calls.h"
#include "script/machine.h"
#include "script/strings.h"
#include "script/variables.h"
#include "system/menus.h"

namespace sys {
namespace {

using script::Flow;

constexpr int kSlots = 256;
constexpr std::uint32_t kChecked = 0x8, kGreyed = 0x1, kDisabled = 0x2;
constexpr int kPromptFlags = platform::box::kIconExclamation | platform::box::kRetryCancel;  // 53

struct Menu;
struct MenuItem {
  std::uint32_t flags = 0;         // as given, plus the by-position bit 0x400
  std::uint32_t id = 0;            // the menu command it sends
  std::string text;                // Shift-JIS; empty for a picture item
  std::int32_t picture = -1;       // the graphic window shown as its picture, -1 none
  std::shared_ptr<Menu> submenu;   // the menu it opens, or none
};
struct Menu {
  std::vector<MenuItem> items;
};

struct Menus {
  std::shared_ptr<Menu> slots[kSlots];  // empty slots hold none
};
Menus s_menus;

struct MenuTexts {
  std::string popup_failed = platform::Utf8ToSjis("PopupMenu が作れません");
  std::string insert_failed = platform::Utf8ToSjis("InsertMenuに失敗しました");
  std::string delete_failed = platform::Utf8ToSjis("DeleteMenuに失敗しました");
  std::string destroy_failed = platform::Utf8ToSjis("DestroyMenu が失敗しました");
  std::string check_failed = platform::Utf8ToSjis("CheckMenuItemに失敗しました");
  std::string enable_failed = platform::Utf8ToSjis("EnableMenuItemに失敗しました");
};
const MenuTexts& Texts() {
  static const MenuTexts texts;
  return texts;
}

std::shared_ptr<Menu>* Slot(std::int32_t n) { return n >= 0 && n < kSlots ? &s_menus.slots[n] : nullptr; }

// Asks Retry/Cancel with `message` until `step` succeeds; false after Cancel.
template <typename Step>
bool WithRetry(const std::string& message, Step step) {
  while (!step()) {
    if (base::ErrorBox(message, kPromptFlags) != platform::box::kAnswerRetry) {
      base::StopProgram();
      return false;
    }
  }
  return true;
}

// The slot's menu, made when the slot is empty; nullptr (after the prompt's Cancel) when the
// slot number lies outside the table.
Menu* MenuIn(std::int32_t n) {
  Menu* menu = nullptr;
  WithRetry(Texts().popup_failed, [&] {
    std::shared_ptr<Menu>* slot = Slot(n);
    if (!slot) return false;
    if (!*slot) *slot = std::make_shared<Menu>();
    menu = slot->get();
    return true;
  });
  return menu;
}

// Inserts before `position`; a position past the end appends.
void Insert(Menu& menu, std::int32_t position, MenuItem item) {
  const std::size_t at = position < 0 || static_cast<std::size_t>(position) > menu.items.size()
                             ? menu.items.size()
                             : static_cast<std::size_t>(position);
  menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
}

MenuItem* ItemAt(std::int32_t n, std::int32_t position) {
  std::shared_ptr<Menu>* slot = Slot(n);
  if (!slot || !*slot || position < 0 || static_cast<std::size_t>(position) >= (*slot)->items.size()) return nullptr;
  return &(*slot)->items[static_cast<std::size_t>(position)];
}

// Sets the item's state bits from `flags`; fails without the item.
Flow SetState(const std::string& message) {
  const std::int32_t n = script::EvalValue();
  const std::int32_t position = script::EvalValue();
  const std::uint32_t flags = static_cast<std::uint32_t>(script::EvalValue());
  const std::uint32_t bits = message == Texts().check_failed ? kChecked : (kGreyed | kDisabled);
  if (!WithRetry(message, [&] {
        MenuItem* item = ItemAt(n, position);
        if (item) item->flags = (item->flags & ~bits) | (flags & bits);
        return item != nullptr;
      })) {
    return Flow::Stop;
  }
  return Flow::Continue;
}

// A menu that goes takes its items along, so sub-menus that lead back to it are let go too.
void DestroyMenu(std::shared_ptr<Menu>& slot) {
  if (slot) slot->items.clear();
  slot.reset();
}

}  // namespace

int MenuItemCount(std::int32_t slot) {
  std::shared_ptr<Menu>* s = Slot(slot);
  return s && *s ? static_cast<int>((*s)->items.size()) : -1;
}

bool MenuItemState(std::int32_t slot, std::int32_t position, std::uint32_t& flags, std::uint32_t& id) {
  const MenuItem* item = ItemAt(slot, position);
  if (!item) return false;
  flags = item->flags;
  id = item->id;
  return true;
}

void DestroyMenus() {
  for (std::shared_ptr<Menu>& slot : s_menus.slots) DestroyMenu(slot);
}

void ResetMenus() {
  DestroyMenus();
  s_menus.slots[0] = std::make_shared<Menu>();
}

namespace cmd {

// n, position, flags, identifier, text: an item into menu n (made when empty).
Flow _insert_menu_item() {
  const std::int32_t n = script::EvalValue();
  const std::int32_t position = script::EvalValue();
  const std::uint32_t flags = static_cast<std::uint32_t>(script::EvalValue());
  const std::uint32_t id = static_cast<std::uint32_t>(script::EvalValue());
  const std::string text(script::ReadTextOperand(0));
  Menu* menu = MenuIn(n);
  if (!menu) return Flow::Stop;
  Insert(*menu, position, {flags | 0x400, id, text, -1, nullptr});
  return Flow::Continue;
}

// n, position: the item at that position goes.
Flow _delete_menu_item() {
  const std::int32_t n = script::EvalValue();
  const std::int32_t position = script::EvalValue();
  if (!WithRetry(Texts().delete_failed, [&] {
        if (!ItemAt(n, position)) return false;
        std::vector<MenuItem>& items = (*Slot(n))->items;
        items.erase(items.begin() + position);
        return true;
      })) {
    return Flow::Stop;
  }
  return Flow::Continue;
}

// n, position, flags, m, text: an item of menu n that opens menu m (both made when empty).
Flow _insert_submenu() {
  const std::int32_t n = script::EvalValue();
  const std::int32_t position = script::EvalValue();
  const std::uint32_t flags = static_cast<std::uint32_t>(script::EvalValue());
  const std::int32_t m = script::EvalValue();
  const std::string text(script::ReadTextOperand(0));
  Menu* menu = MenuIn(n);
  if (!menu || !MenuIn(m)) return Flow::Stop;
  Insert(*menu, position, {flags | 0x410, 0, text, -1, *Slot(m)});
  return Flow::Continue;
}

// n, m: the item of menu n that opens menu m goes, then menu m, and slot m is empty.
Flow _remove_submenu() {
  const std::int32_t n = script::EvalValue();
  const std::int32_t m = script::EvalValue();
  if (!WithRetry(Texts().delete_failed, [&] {
        std::shared_ptr<Menu>* from = Slot(n);
        std::shared_ptr<Menu>* sub = Slot(m);
        if (!from || !*from || !sub || !*sub) return false;
        std::vector<MenuItem>& items = (*from)->items;
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (items[i].submenu == *sub) {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
          }
        }
        return false;
      })) {
    return Flow::Stop;
  }
  if (!WithRetry(Texts().destroy_failed, [&] { return Slot(m) != nullptr; })) return Flow::Stop;
  DestroyMenu(*Slot(m));
  return Flow::Continue;
}

Flow _check_menu_item() { return SetState(Texts().check_failed); }
Flow _enable_menu_item() { return SetState(Texts().enable_failed); }

// The main window has no menu bar drawn: nothing to redraw, and its height stays 0.
Flow _draw_menu_bar() { return Flow::Continue; }

// slot, index: the slot shares the sub-menu at that index of the main window's menu.
Flow _menu_sub() {
  const std::int32_t slot = script::EvalValue();
  const std::int32_t index = script::EvalValue();
  const MenuItem* item = ItemAt(0, index);
  if (std::shared_ptr<Menu>* s = Slot(slot); s) *s = item ? item->submenu : nullptr;
  return Flow::Continue;
}

// slot, position, flags, identifier, window: an item showing that window's picture.
Flow _menu_insert() {
  const std::int32_t n = script::EvalValue();
  const std::int32_t position = script::EvalValue();
  const std::uint32_t flags = static_cast<std::uint32_t>(script::EvalValue());
  const std::uint32_t id = static_cast<std::uint32_t>(script::EvalValue());
  const std::int32_t window = script::EvalValue();
  Menu* menu = MenuIn(n);
  if (!menu) return Flow::Stop;
  Insert(*menu, position, {flags | 0x404, id, "", window, nullptr});
  return Flow::Continue;
}

// slot, flags, x, y: the menu as a choice; the item chosen arrives as a menu command.
Flow _menu_popup() {
  const std::int32_t n = script::EvalValue();
  script::EvalValue();  // flags: alignment and tracking of the system's pop-up menus
  script::EvalValue();
  script::EvalValue();
  base::StatePush(1);
  std::shared_ptr<Menu>* slot = Slot(n);
  platform::FormDialog form;
  form.caption = platform::SjisToUtf8(base::GetConfig().title());
  form.cancel = "キャンセル";
  form.pages.emplace_back();
  std::vector<std::uint32_t> ids;
  if (slot && *slot) {
    for (const MenuItem& item : (*slot)->items) {
      if (item.submenu || (item.flags & (kGreyed | kDisabled)) || item.text.empty()) continue;
      platform::FormControl c;
      c.kind = platform::FormControl::Kind::Radio;
      c.label = platform::SjisToUtf8(item.text) + ((item.flags & kChecked) ? " ✓" : "");
      c.value = ids.empty() ? 1 : 0;
      form.pages[0].controls.push_back(c);
      ids.push_back(item.id);
    }
  }
  const int answer = ids.empty() ? platform::box::kAnswerCancel : platform::Active().AskForm(form);
  base::StatePop();
  base::ClearReleaseHistory();
  base::StatePush(13);
  // The command comes after the release wait is in place, as a message the loop delivers.
  if (answer == platform::box::kAnswerOk) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (form.pages[0].controls[i].value) script::MenuCommandEvent(ids[i]);
    }
  }
  return Flow::Yield;
}

// slot: its menu goes and the slot is empty.
Flow _menu_destroy() {
  if (std::shared_ptr<Menu>* s = Slot(script::EvalValue()); s) DestroyMenu(*s);
  return Flow::Continue;
}

}  // namespace cmd
}  // namespace sys
