// Choices: a list of text and graphic items drawn into a window's rectangle by Select; the
// player moves the highlight with the pointer, the arrows, the keypad or Tab and confirms
// with a click, Enter or Space, or ends the choice at once with a bound key (a trigger).
//
// Text items are drawn once per Select into the work pictures 256 (normal look), 257
// (highlight) and 258 (pressed); redrawing an item copies from them.
//
// Choice text styles (copied into 1017-1020 while a look is drawn; bit 2 of the style
// chooses the look's background: clear a copy of the target, set a fill with its cell colour):
//   normal 1005-1008   highlight 1009-1012   pressed 1013-1016
//
// Select flags: bit 0 draw; bit 1 wait for the player (state 9); bits 4-7 width mode of text
// items (0 the rectangle's width, 1 the widest item's, 2 each its own); bit 16 no initial
// highlight; 0x100, 0x200, 0x400, 0x1000, 0x2000, 0x8000 leave out drawing the current text
// item, the other text items, the current graphic item, the current icon item, the other
// graphic items, the other icon items (horizontal writing only).
#pragma once

#include <cstdint>

#include "base/error.h"
#include "script/machine.h"

namespace text {

inline constexpr std::uint32_t kStateChoice = base::kChoice;

// Events of state 9, in picture coordinates of `window`.
void ChoicePrimaryDown(int window, std::int32_t x, std::int32_t y);
void ChoicePrimaryUp(int window, std::int32_t x, std::int32_t y);
void ChoiceButtonUp(int code, std::int32_t x, std::int32_t y);  // 2 right, 4 middle
void ChoicePointerMove(int window, std::int32_t x, std::int32_t y);
void ChoiceKeyDown(int code, bool shift);
void ChoiceKeyUp(int code);
bool ChoiceTriggerBound(int code);

// The reset of a restart: the pointer-ignore flag (the triggers stay).
void ResetChoicesForRestart();
void ResetChoices();

namespace cmd {
script::Flow _clear_choices();          // 0x014
script::Flow _add_choice();             // 0x015
script::Flow Select();                  // 0x016
script::Flow _get_choices_size();       // 0x019
script::Flow _add_choice_graphic();     // 0x01A
script::Flow _set_choice_cancel();      // 0x01B
script::Flow _clear_choice_cancel();    // 0x01C
script::Flow _set_choice_links();       // 0x06D
script::Flow _set_choice_direct();      // 0x088
script::Flow _clear_choice_direct();    // 0x089
script::Flow _set_choice_trigger();     // 0x08A
script::Flow _clear_choice_trigger();   // 0x08B
script::Flow _get_choice_value();       // 0x08C
script::Flow _set_choice_warp();        // 0x08D
script::Flow _set_choice_depth();       // 0x0C9
script::Flow _set_choice_warp_point();  // 0x0E0 0
script::Flow _get_choice_count();       // 0x0E0 4
script::Flow _get_choice_index();       // 0x0E0 5
script::Flow _get_choice_text_6();      // 0x0E0 6-9
script::Flow _get_choice_text_7();
script::Flow _get_choice_text_8();
script::Flow _get_choice_text_9();
script::Flow _clear_choice_triggers();  // 0x0E0 10
script::Flow _get_choice_rect();        // 0x0E0 11
script::Flow _set_choice_key();         // 0x0E0 12
script::Flow _clear_choice_key();       // 0x0E0 13
script::Flow _set_pointer_ignore();     // 0x0E0 16
script::Flow _get_pointer_ignore();     // 0x0E0 17
}  // namespace cmd

}  // namespace text
