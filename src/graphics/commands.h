// The graphics command handlers: the window table, the copies, the copy library, copy
// patterns and transitions, the gauge, chips and sprites, animations and icons, lines, the
// palette, the screen and the picture loading; the catalogue's rows point at them.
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
script::Flow _brightness_copy_rgb();
script::Flow _brightness_copy_rgb_hidden();
script::Flow _brightness_copy();
script::Flow _brightness_copy_hidden();
script::Flow _shadow_copy_rgb();
script::Flow _shadow_copy_rgb_hidden();
script::Flow _shadow_copy();
script::Flow _shadow_copy_hidden();
script::Flow _shadow_copy_keyed_rgb();
script::Flow _shadow_copy_keyed_rgb_hidden();
script::Flow _shadow_copy_keyed();
script::Flow _shadow_copy_keyed_hidden();
script::Flow _shadow_compose_rgb();
script::Flow _shadow_compose_rgb_hidden();
script::Flow _shadow_compose();
script::Flow _shadow_compose_hidden();
script::Flow _compare_copy();
script::Flow _compare_copy_hidden();
script::Flow _blend_copy_rgb();
script::Flow _blend_copy_rgb_hidden();
script::Flow _blend_copy();
script::Flow _blend_copy_hidden();
script::Flow _mask_blend();
script::Flow _mask_blend_hidden();
script::Flow _mask_blend_channel();
script::Flow _mask_blend_channel_hidden();
script::Flow _channel_minimum();
script::Flow _channel_minimum_hidden();
script::Flow _channel_minimum_into();
script::Flow _channel_minimum_into_hidden();
script::Flow _direct_present();
script::Flow _self_blend();
script::Flow _self_blend_hidden();
script::Flow _self_blend_in_place();
script::Flow _self_blend_in_place_hidden();
script::Flow _pixels_to_vars();
script::Flow _vars_to_pixels();
script::Flow _vars_to_pixels_hidden();
script::Flow _stretch_copy();
script::Flow _stretch_copy_hidden();
script::Flow _channel_copy();
script::Flow _channel_copy_hidden();
script::Flow _channel_swap();
script::Flow _channel_swap_hidden();
script::Flow _pixel_swap();
script::Flow _pixel_swap_hidden();
// The member of that number, or nullptr (drawing programs call them on operands of their own).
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
script::Flow _save_sprite();
script::Flow _load_sprite();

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

// picture loading and saving
// window, key, placement, x, y, palette mode, variable, file: a BMP (8-bit palette loader)
// or packed 256-colour picture into an 8-bit window; not presented.
script::Flow _load_pic256();
// window, key, placement, x, y, palette mode, variable, palette offset, file: a packed
// 16-colour picture; not presented.
script::Flow _load_pic16();
// As _load_pic256 with a palette offset before the file.
script::Flow _load_pic256_ofs();
// window, key, placement, x, y, file [, 4 variables x y w h [, channel mask]]: a .pt1, BMP
// or plug-in picture into a 24-bit window, then presented.
script::Flow loadgrph();
// Copy library 35: window, key, placement, x, y, file [, 4 variables]: a packed 256-colour
// picture through its own colours into a 24-bit window.
script::Flow _load_pic256_to24();
// Copy library 36: (re)loads the image plug-ins.
script::Flow _load_spi_plugins();
// save grph (0x0D0) sub-command 0: window, x, y, w, h, file [, status variable]: the
// rectangle as an uncompressed BMP file.
script::Flow save_grph();

}  // namespace graphics::cmd
