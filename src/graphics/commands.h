// The graphics command handlers: the window table, the copies, the copy library, the palette,
// the screen and the picture loading; the catalogue's rows point at them.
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
