// The graphics command handlers of the window table, the palette, the copies and the
// screen; the catalogue's rows point at them.
#pragma once

#include "script/machine.h"

namespace graphics::cmd {

// window table
script::Flow create_window();
script::Flow _create_window_ex();
script::Flow _change_window_bit();
script::Flow _delete_window();
script::Flow _get_window_bit();
script::Flow _get_window_value();
script::Flow _set_window_value();
script::Flow _cls();
script::Flow _cls_rgb();
script::Flow _cls_hidden();
script::Flow _cls_rgb_hidden();
script::Flow _set_window_drag();
script::Flow _set_window_hit_margin();

// copies
script::Flow _copy();
script::Flow _copy_rgb();
script::Flow _copy_hidden();
script::Flow _copy_rgb_hidden();
script::Flow _present_rect();

// the copy library (0x0D1), by member number
script::Flow copy_lib_0();
script::Flow copy_lib_1();
script::Flow copy_lib_2();
script::Flow copy_lib_3();
script::Flow copy_lib_4();
script::Flow copy_lib_5();
script::Flow copy_lib_6();
script::Flow copy_lib_7();
script::Flow copy_lib_8();
script::Flow copy_lib_9();
script::Flow copy_lib_10();
script::Flow copy_lib_11();
script::Flow copy_lib_12();
script::Flow copy_lib_13();
script::Flow copy_lib_14();
script::Flow copy_lib_15();
script::Flow copy_lib_16();
script::Flow copy_lib_17();
script::Flow copy_lib_18();
script::Flow copy_lib_19();
script::Flow copy_lib_20();
script::Flow copy_lib_21();
script::Flow copy_lib_22();
script::Flow copy_lib_23();
script::Flow copy_lib_24();
script::Flow copy_lib_25();
script::Flow copy_lib_26();
script::Flow copy_lib_27();
script::Flow copy_lib_28();
script::Flow copy_lib_29();
script::Flow copy_lib_30();
script::Flow copy_lib_31();
script::Flow copy_lib_32();
script::Flow copy_lib_33();
script::Flow copy_lib_34();
script::Flow copy_lib_37();
script::Flow copy_lib_38();
script::Flow copy_lib_39();
script::Flow copy_lib_40();
script::Flow copy_lib_41();
script::Flow copy_lib_42();
script::Flow copy_lib_43();
script::Flow copy_lib_44();
script::Flow copy_lib_45();
script::Flow copy_lib_46();
script::Flow copy_lib_47();
// The member of that number, or nullptr (for drawing programs, which feed its operands).
script::Handler CopyLibraryMember(int number);

// copy patterns and transitions
script::Flow GetCopyPat();
script::Flow SetCopyPat();
script::Flow _set_copy_pattern_words();
script::Flow extend00_0();
script::Flow extend00_1();
script::Flow extend00_2();

// the gauge (extend01), by member number
script::Flow extend01_0();
script::Flow extend01_1();
script::Flow extend01_2();
script::Flow extend01_3();
script::Flow extend01_4();
script::Flow extend01_5();
script::Flow extend01_6();
script::Flow extend01_7();
script::Flow extend01_8();
script::Flow extend01_9();
script::Flow extend01_10();
script::Flow extend01_11();
script::Flow extend01_12();
script::Flow extend01_13();
script::Flow extend01_14();
script::Flow extend01_15();
script::Flow extend01_16();
script::Flow extend01_17();
script::Flow extend01_18();
script::Flow extend01_19();
script::Flow extend01_20();
script::Flow extend01_21();
script::Flow extend01_22();
script::Flow extend01_23();
script::Flow extend01_24();
script::Flow extend01_25();
script::Flow extend01_26();

// chips and sprites
script::Flow ChipAlloc();
script::Flow GetChip();
script::Flow PutChip();
script::Flow PutChipHidden();
script::Flow PutChipFrame();
script::Flow PutChipFrameHidden();
script::Flow SpriteAlloc();
script::Flow GetSprite08();
script::Flow PutSprite08();
script::Flow GetSprite24();
script::Flow PutSprite24();

// animations and icons
script::Flow _anime_on();
script::Flow _anime_off();
script::Flow _anime();
script::Flow _set_anime_value();
script::Flow _set_anime_data();
script::Flow _set_anime_max();
script::Flow IconAlloc();
script::Flow _set_icon_data();
script::Flow _add_icon_data();
script::Flow _set_icon_reg();
script::Flow _get_icon_reg();
script::Flow _set_icon_table();
script::Flow icon_lib_26();
script::Flow icon_lib_27();

// lines (library 5)
script::Flow _line8();
script::Flow _line8_hidden();
script::Flow _line24();
script::Flow _line24_hidden();
script::Flow _polyline8();
script::Flow _polyline8_hidden();
script::Flow _polyline24();
script::Flow _polyline24_hidden();
script::Flow _segments8();
script::Flow _segments8_hidden();
script::Flow _segments24();
script::Flow _segments24_hidden();

// palette (library 1)
script::Flow _palette_apply();
script::Flow _set_palette();
script::Flow _set_palette_rgb();
script::Flow _set_fade_level();
script::Flow _wait_fade();
script::Flow _set_palette_noapply();
script::Flow _set_palette_rgb_noapply();
script::Flow _get_palette();
script::Flow _get_palette_rgb();
script::Flow _set_palette_flag();
script::Flow _get_palette_flag();
script::Flow _set_palette_block();
script::Flow _set_palette_block_noapply();
script::Flow _get_palette_block();

// screen
script::Flow _set_window_zoom();
script::Flow _set_window_zoom_xy();
script::Flow _move_window();
script::Flow _get_window_pos();
script::Flow _get_desktop_size();
script::Flow _get_system_metrics();
script::Flow _get_device_caps();
script::Flow _enum_display_mode();
script::Flow _test_display_mode();
script::Flow _set_display_setting();
script::Flow restore_display_setting();
script::Flow _get_fullscreen();
script::Flow change_window();

}  // namespace graphics::cmd
