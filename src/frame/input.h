// Input routing: the player's keys and mouse buttons go to the first taker, in this order:
// the script's input event, the on-screen buttons, the reaction of the interpreter state
// (message printing and click waits, any-key waits, movie waits, choices), the developer
// keys. Mouse positions are picture coordinates of the window they belong to.
//
// Virtual-key codes (as the games know them): 1 left button, 2 right, 4 middle, 0x09 Tab,
// 0x0D Enter, 0x10 Shift, 0x11 Ctrl, 0x1B Escape, 0x20 Space, 0x21/0x22 Page Up/Down,
// 0x25-0x28 Left, Up, Right, Down, 0x30-0x39 digits, 0x41-0x5A letters, 0x60-0x69 keypad
// 0-9, 0x70-0x7F F1-F16.
//
// Input-event key table (256 signed bytes by code): bit 0 a down fires the input event,
// bit 1 an up fires it. For keys the whole value counts: on a key down 1 and 3 fire and 2
// swallows the key; on a key up 2 and 3 fire and 1 swallows it.
#pragma once

#include <cstdint>

#include "platform/host.h"
#include "script/machine.h"

namespace frame {

inline constexpr int kKeyTab = 0x09, kKeyEnter = 0x0D, kKeyShift = 0x10, kKeyCtrl = 0x11, kKeyEscape = 0x1B,
                     kKeySpace = 0x20, kKeyLeft = 0x25, kKeyUp = 0x26, kKeyRight = 0x27, kKeyDown = 0x28,
                     kKeyPad0 = 0x60;

// The code of key index 0-35 (advance keys and choice triggers); -1 above 35.
int KeyIndexCode(std::int32_t index);

// Horizontal and vertical drag tolerance in pixels; 3 and 3 at start, kept for the whole run
// (RuntimeReset leaves them alone).
void SetDragTolerance(std::int32_t horizontal, std::int32_t vertical);
std::int32_t DragToleranceX();
std::int32_t DragToleranceY();

// Host events: mouse buttons, pointer moves and keys of a display window.
void RouteInputEvent(const platform::Event& event);

// The reports the routing makes (tests call them directly): window, picture coordinates.
void PrimaryDown(int window, std::int32_t x, std::int32_t y);
void PrimaryUp(int window, std::int32_t x, std::int32_t y);
void SecondaryUp(int window, std::int32_t x, std::int32_t y);
void MiddleUp(int window, std::int32_t x, std::int32_t y);
void PointerMove(int window, std::int32_t x, std::int32_t y);
void KeyDown(int window, int code);
void KeyUp(int window, int code);

std::uint32_t AdvanceKey(int code);
void SetLastChoiceInput(std::uint32_t code);

// The reset of RuntimeReset: key tables, causes, buttons, click-on-press.
void ResetInputForRestart();
// Puts this module's state back to its start values (start-up and tests).
void ResetInput();

namespace cmd {
script::Flow _get_input();              // 0x0AB
script::Flow _set_input_key();          // 0x0AC
script::Flow _get_input_key();          // 0x0AD
script::Flow _set_button();             // 0x09A
script::Flow _delete_button();          // 0x09B
script::Flow _clear_buttons();          // 0x09C
script::Flow _get_cancel_advance();     // 0x0C1
script::Flow _set_cancel_advance();     // 0x0C2
script::Flow _click_on_press_on();      // 0x0C5
script::Flow _click_on_press_off();     // 0x0C6
script::Flow _release_wait();           // 0x0D6
script::Flow _set_advance_key_index();  // 0x0D8
script::Flow _get_choice_input();       // 0x0DA
script::Flow _clear_advance_keys();     // 0x0E0 14
script::Flow _set_advance_key();        // 0x0E0 15
script::Flow _wheel_install();          // 0x0E6 0-10
script::Flow _wheel_disable();
script::Flow _wheel_get_installed();
script::Flow _wheel_enable();
script::Flow _wheel_disable_if_installed();
script::Flow _wheel_get_enabled();
script::Flow _wheel_clear_up();
script::Flow _wheel_clear_down();
script::Flow _wheel_set_up();
script::Flow _wheel_set_down();
script::Flow _input_hooks();
script::Flow _window_exists();          // 0x034
script::Flow _set_cursor_pos();         // 0x066
script::Flow _client_to_screen();       // 0x068
script::Flow _screen_to_client();       // 0x069
script::Flow _set_all_hit_margins();    // 0x070
script::Flow _get_window_zoom();        // 0x075
}  // namespace cmd

}  // namespace frame
