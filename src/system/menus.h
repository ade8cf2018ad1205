// The menus scripts build (system/menus.cpp): 256 slots, slot 0 the main window's menu.
#pragma once

#include <cstdint>

#include "script/machine.h"

namespace sys {

// Items in the slot's menu; -1 for an empty slot.
int MenuItemCount(std::int32_t slot);
// The flags and command of the item at that position; false without one.
bool MenuItemState(std::int32_t slot, std::int32_t position, std::uint32_t& flags, std::uint32_t& id);
// Every slot empty but slot 0, which holds the main window's (empty) menu.
void ResetMenus();
// Every slot empty (the clean-up at exit).
void DestroyMenus();

namespace cmd {
script::Flow _insert_menu_item();   // 0x01F  n, position, flags, identifier, text
script::Flow _delete_menu_item();   // 0x020  n, position
script::Flow _insert_submenu();     // 0x021  n, position, flags, m, text
script::Flow _remove_submenu();     // 0x022  n, m
script::Flow _check_menu_item();    // 0x023  n, position, flags
script::Flow _enable_menu_item();   // 0x024  n, position, flags
script::Flow _draw_menu_bar();      // 0x025
// system/mouse library (0x0E5)
script::Flow _menu_sub();           // 5   slot, index
script::Flow _menu_insert();        // 7   slot, position, flags, identifier, window
script::Flow _menu_popup();         // 14  slot, flags, x, y
script::Flow _menu_destroy();       // 15  slot
}  // namespace cmd

}  // namespace sys
