// The command catalogue rows: one per filled opcode, sorted, and the members of the thirteen
// sub-libraries. Everything that knows an opcode's name or operands reads it from here.
//
// Stored slots per library (557 in all):
//   0 core                 0x000-0x0EB                         236  (4 keep UndefinedCommand)
//   1 palette              0x100-0x103, 0x110-0x119             14
//   2 control flow, calls  0x200-0x27A                         123
//   3 extension            0x300-0x31F                          32  (0x303-0x31F: undefined)
//   4 strings, characters  0x400-0x41B, 0x420-0x433, 0x440-0x49B  140
//   5 line drawing         0x500-0x50B                          12
//
// Opcodes that behave alike share one handler: 0x000/0x001, 0x203/0x271, 0x20E/0x20F,
// 0x21F/0x220, 0x222/0x223, 0x226/0x227, 0x228/0x229, 0x22A/0x22B/0x22C, 0x260/0x272,
// 0x26B/0x26C, every odd opcode 0x401-0x41B. Such rows carry the same handler. Rows that share
// a name read the same operands; FindCommandByName gives the lowest opcode of a name, so an
// opcode of the same name but another behaviour (0x501, the non-presenting _line8) has to be
// written by its number.
//
// Library 4 names follow one scheme: a character test takes its value from an expression,
// its _at form from a string position (s, o); a string command takes expanded text, its _var
// form a string position (s2, o2) and its _raw form unexpanded text. Opcodes of identical
// effect keep one name.
#include "script/catalogue.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>

#include "archive/commands.h"
#include "archive/copy_meter.h"
#include "base/error.h"
#include "frame/tick.h"
#include "graphics/commands.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/arith.h"
#include "script/calls.h"
#include "script/control.h"
#include "script/core_queries.h"
#include "script/snapshots.h"
#include "script/strings.h"
#include "frame/input.h"
#include "text/choice.h"
#include "text/commands.h"
#include "text/message.h"
#include "sound/commands.h"
#include "system/commands.h"
#include "system/debug_log.h"
#include "system/dialogs.h"
#include "system/menus.h"

namespace script {
namespace {

constexpr CommandInfo kCommands[] = {
    // Library 0: core (0x000-0x0EB)
    {0x000, "_end", "", &cmd::_end},
    {0x001, "_end", "", &cmd::_end},  // same handler; also the end-of-image marker
    {0x002, "create_window", "e e e e e e e e", &graphics::cmd::create_window},
    {0x003, "_delete_window", "e", &graphics::cmd::_delete_window},
    {0x004, "_load_pic256", "e e e e e e v s", &graphics::cmd::_load_pic256},
    {0x005, "_load_pic16", "e e e e e e v e s", &graphics::cmd::_load_pic16},
    {0x006, "_cls", "e e e e e e e", &graphics::cmd::_cls},
    {0x007, "_copy", "e e e e e e e e e e", &graphics::cmd::_copy},
    {0x008, "_wait", "e", &frame::cmd::_wait},
    {0x009, "_mes", "e s", &text::cmd::_mes},
    {0x00A, "_set_mes_area", "e e e e e", &text::cmd::_set_mes_area},
    {0x00B, "_set_mes_margin", "e e", &text::cmd::_set_mes_margin},
    {0x00C, "_set_mes_tab", "e e", &text::cmd::_set_mes_tab},
    {0x00D, "_set_mes_indent_char", "e s", &text::cmd::_set_mes_indent_char},
    {0x00E, "_mes_home", "e", &text::cmd::_mes_home},
    {0x00F, "_mes_clear", "e", &text::cmd::_mes_clear},
    {0x010, "_mes_home_clear", "e", &text::cmd::_mes_home_clear},
    {0x011, "_mes_wait", "e", &text::cmd::_mes_wait},
    {0x012, "_auto_advance_on", "", &text::cmd::_auto_advance_on},
    {0x013, "_auto_advance_off", "", &text::cmd::_auto_advance_off},
    {0x014, "_clear_choices", "", &text::cmd::_clear_choices},
    {0x015, "_add_choice", "e s", &text::cmd::_add_choice},
    {0x016, "Select", "v e e e e e e", &text::cmd::Select},
    {0x017, "_change_so4", "s", &cmd::_change_so4},
    {0x018, "_get_window_pos", "e e v v v v", &graphics::cmd::_get_window_pos},
    {0x019, "_get_choices_size", "v v", &text::cmd::_get_choices_size},
    {0x01A, "_add_choice_graphic", "e e e e e e e e e e e e e e e", &text::cmd::_add_choice_graphic},
    {0x01B, "_set_choice_cancel", "e", &text::cmd::_set_choice_cancel},
    {0x01C, "_clear_choice_cancel", "", &text::cmd::_clear_choice_cancel},
    {0x01D, "_gosub_text", "s", &cmd::_gosub_text},
    {0x01E, "_return_text", "", &cmd::_return_text},
    {0x01F, "_insert_menu_item", "e e e e s", &sys::cmd::_insert_menu_item},
    {0x020, "_delete_menu_item", "e e", &sys::cmd::_delete_menu_item},
    {0x021, "_insert_submenu", "e e e e s", &sys::cmd::_insert_submenu},
    {0x022, "_remove_submenu", "e e", &sys::cmd::_remove_submenu},
    {0x023, "_check_menu_item", "e e e", &sys::cmd::_check_menu_item},
    {0x024, "_enable_menu_item", "e e e", &sys::cmd::_enable_menu_item},
    {0x025, "_draw_menu_bar", "", &sys::cmd::_draw_menu_bar},
    {0x027, "_set_menu_event", "l", &cmd::_set_menu_event},
    {0x028, "_set_menu_event_file", "s", &cmd::_set_menu_event_file},
    {0x029, "_clear_menu_event", "", &cmd::_clear_menu_event},
    {0x02A, "_get_menu_command", "v", &cmd::_get_menu_command},
    {0x02B, "_return_event", "", &cmd::_return_event},
    {0x02C, "_return_text_event", "", &cmd::_return_text_event},
    {0x02D, "_exist", "v s", &archive::cmd::_exist},
    {0x02E, "_write_vars", "v e s ?v", &archive::cmd::_write_vars},
    {0x02F, "_read_vars", "v s", &archive::cmd::_read_vars},
    {0x030, "_save_vars", "s ?v", &archive::cmd::_save_vars},
    {0x031, "_load_vars", "s", &archive::cmd::_load_vars},
    {0x032, "_get_local_time", "v v v v v v v v", &archive::cmd::_get_local_time},
    {0x033, "_message_box", "v e s", &sys::cmd::_message_box},
    {0x034, "_window_exists", "v e", &frame::cmd::_window_exists},
    {0x035, "_reg_write_bin", "v e s", &sys::cmd::_reg_write_bin},
    {0x036, "_reg_write_dword", "s v", &sys::cmd::_reg_write_dword},
    {0x037, "_reg_write_string", "s s", &sys::cmd::_reg_write_string},
    {0x038, "_reg_read", "v s", &sys::cmd::_reg_read},
    {0x039, "_reg_exists", "v s", &sys::cmd::_reg_exists},
    {0x03A, "_reg_delete", "s", &sys::cmd::_reg_delete},
    {0x03B, "_run_program", "s s", &sys::cmd::_run_program},
    {0x03C, "_set_drag_tolerance", "e e", &cmd::_set_drag_tolerance},
    {0x03D, "_get_windows_dir", "e e e", &archive::cmd::_get_windows_dir},
    {0x03E, "_get_system_dir", "e e e", &archive::cmd::_get_system_dir},
    {0x03F, "_get_current_dir", "e e e", &archive::cmd::_get_current_dir},
    {0x040, "_get_exe_dir", "e e", &archive::cmd::_get_exe_dir},
    {0x041, "_set_current_dir", "s", &archive::cmd::_set_current_dir},
    {0x042, "_make_dir", "s", &archive::cmd::_make_dir},
    {0x043, "_remove_dir", "s ?v", &archive::cmd::_remove_dir},
    {0x044, "_find_file", "v s", &archive::cmd::_find_file},
    {0x045, "_copy_file", "s s ?v", &archive::cmd::_copy_file},
    {0x046, "_delete_file", "s", &archive::cmd::_delete_file},
    {0x047, "_uninstall_batch", "", &sys::cmd::_uninstall_batch},
    {0x048, "_open_vrx", "s s ?s", &archive::cmd::_open_vrx},
    {0x049, "_close_vrx", "", &archive::cmd::_close_vrx},
    {0x04A, "_progman", "s", &sys::cmd::_progman},
    {0x04B, "_version_box", "", &sys::cmd::_version_box},
    {0x04C, "_dir_input", "v e e e s s", &sys::cmd::_dir_input},
    {0x04D, "_text_input", "v e e e s s s s", &sys::cmd::_text_input},
    {0x04F, "_set_exit_event", "l", &cmd::_set_exit_event},
    {0x050, "_set_exit_event_file", "s", &cmd::_set_exit_event_file},
    {0x051, "_clear_exit_event", "", &cmd::_clear_exit_event},
    {0x052, "_get_exit_reason", "v", &cmd::_get_exit_reason},
    {0x053, "_get_clock", "v", &cmd::_get_clock},
    {0x054, "_wait_clock", "e", &frame::cmd::_wait_clock},
    {0x055, "_wait_clock_busy", "e", &frame::cmd::_wait_clock_busy},
    {0x056, "_play_cdda", "v e e e e e e e e e", &sound::cmd::_play_cdda},
    {0x057, "_stop_cdda", "", &sound::cmd::_stop_cdda},
    {0x058, "_wait_cdda", "", &sound::cmd::_wait_cdda},
    {0x059, "_get_cdda_playing", "v", &sound::cmd::_get_cdda_playing},
    {0x05A, "_find_window", "v s s", &sys::cmd::_find_window},
    {0x05B, "_show_window", "e e", &sys::cmd::_show_window},
    {0x05C, "_set_window_zoom", "e", &graphics::cmd::_set_window_zoom},
    {0x05D, "_set_mes_clear_mode", "e e", &text::cmd::_set_mes_clear_mode},
    {0x05E, "_set_mes_clear_colour", "e e", &text::cmd::_set_mes_clear_colour},
    {0x05F, "_set_mes_backing", "e e e e e", &text::cmd::_set_mes_backing},
    {0x060, "_get_desktop_size", "v v", &graphics::cmd::_get_desktop_size},
    {0x061, "_load_sound", "e s", &sound::cmd::_load_sound},
    {0x062, "_play_sound", "e e", &sound::cmd::_play_sound},
    {0x063, "_stop_sound", "", &sound::cmd::_stop_sound},
    {0x064, "_set_user_chars", "e", &text::cmd::_set_user_chars},
    {0x065, "_get_cursor_pos", "v v", &cmd::_get_cursor_pos},
    {0x066, "_set_cursor_pos", "e e", &frame::cmd::_set_cursor_pos},
    {0x067, "_get_key_state", "v e", &cmd::_get_key_state},
    {0x068, "_client_to_screen", "v v e e", &frame::cmd::_client_to_screen},
    {0x069, "_screen_to_client", "v v e e", &frame::cmd::_screen_to_client},
    {0x06A, "CopyFileExp", "s s ?v", &archive::cmd::CopyFileExp},
    {0x06B, "_play_midi", "s e", &sound::cmd::_play_midi},
    {0x06C, "_close_midi", "", &sound::cmd::_close_midi},
    {0x06D, "_set_choice_links", "e e e e e", &text::cmd::_set_choice_links},
    {0x06E, "_set_copy_pattern_words", "e e e e e e e e e e e e e e e e", &graphics::cmd::_set_copy_pattern_words},
    {0x06F, "_activate_window", "e", &sys::cmd::_activate_window},
    {0x070, "_set_all_hit_margins", "e e e e", &frame::cmd::_set_all_hit_margins},
    {0x071, "_set_window_zoom_xy", "e e", &graphics::cmd::_set_window_zoom_xy},
    {0x072, "_get_system_metrics", "v e", &graphics::cmd::_get_system_metrics},
    {0x073, "_move_window", "e e e e", &graphics::cmd::_move_window},
    {0x074, "_set_window_drag", "e e", &graphics::cmd::_set_window_drag},
    {0x075, "_get_window_zoom", "v v", &frame::cmd::_get_window_zoom},
    {0x076, "ChipAlloc", "e", &graphics::cmd::ChipAlloc},
    {0x077, "GetChip", "e e e e e e e", &graphics::cmd::GetChip},
    {0x078, "PutChip", "e e e e e e e e e", &graphics::cmd::PutChip},
    {0x079, "SpriteAlloc", "e", &graphics::cmd::SpriteAlloc},
    {0x07A, "GetSprite08", "e e e e e e e", &graphics::cmd::GetSprite08},
    {0x07B, "PutSprite08", "e e e e", &graphics::cmd::PutSprite08},
    {0x07C, "_mes_cr", "e", &text::cmd::_mes_cr},
    {0x07D, "_mes_clear_cr", "e", &text::cmd::_mes_clear_cr},
    {0x07E, "_set_display_setting", "e e e e e ?v", &graphics::cmd::_set_display_setting},
    {0x07F, "restore_display_setting", "", &graphics::cmd::restore_display_setting},
    {0x080, "_test_display_mode", "v e e e", &graphics::cmd::_test_display_mode},
    {0x081, "_enum_display_mode", "v v v v e", &graphics::cmd::_enum_display_mode},
    {0x082, "_get_device_caps", "v e", &graphics::cmd::_get_device_caps},
    {0x083, "_get_disk_space", "s v v v v", &cmd::_get_disk_space},
    {0x084, "_get_drive_type", "v s", &cmd::_get_drive_type},
    {0x085, "_get_logical_drives", "v", &cmd::_get_logical_drives},
    {0x086, "SetGame2", "", &archive::cmd::SetGame2},
    {0x087, "_save_game2", "s ?v", &archive::cmd::_save_game2},
    {0x088, "_set_choice_direct", "e", &text::cmd::_set_choice_direct},
    {0x089, "_clear_choice_direct", "", &text::cmd::_clear_choice_direct},
    {0x08A, "_set_choice_trigger", "e e", &text::cmd::_set_choice_trigger},
    {0x08B, "_clear_choice_trigger", "e", &text::cmd::_clear_choice_trigger},
    {0x08C, "_get_choice_value", "v", &text::cmd::_get_choice_value},
    {0x08D, "_set_choice_warp", "e", &text::cmd::_set_choice_warp},
    {0x08E, "_fast_mode_off", "", &cmd::_fast_mode_off},
    {0x08F, "_fast_mode_on", "", &cmd::_fast_mode_on},
    {0x091, "_set_timer_event", "l", &cmd::_set_timer_event},
    {0x092, "_set_timer_event_file", "s", &cmd::_set_timer_event_file},
    {0x093, "_clear_timer_event", "", &cmd::_clear_timer_event},
    {0x094, "_set_timer_interval", "e", &cmd::_set_timer_interval},
    {0x095, "_get_midi_playing", "v", &sound::cmd::_get_midi_playing},
    {0x096, "_load_pic256_ofs", "e e e e e e v e s", &graphics::cmd::_load_pic256_ofs},
    {0x097, "_swap_pictures", "e e", &sys::cmd::_swap_pictures},
    {0x098, "_present_rect", "e e e e e", &graphics::cmd::_present_rect},
    {0x099, "_set_window_hit_margin", "e e e e e", &graphics::cmd::_set_window_hit_margin},
    {0x09A, "_set_button", "e e e e e e e e e e e e e e e e", &frame::cmd::_set_button},
    {0x09B, "_delete_button", "e", &frame::cmd::_delete_button},
    {0x09C, "_clear_buttons", "", &frame::cmd::_clear_buttons},
    {0x09D, "_get_window_value", "v e e", &graphics::cmd::_get_window_value},
    {0x09E, "_set_window_value", "e e e", &graphics::cmd::_set_window_value},
    {0x09F, "_get_fullscreen", "v e", &graphics::cmd::_get_fullscreen},
    {0x0A0, "_create_window_ex", "e e e e e e e e e", &graphics::cmd::_create_window_ex},
    {0x0A1, "PutChipFrame", "e e e e e e e e e e e e e e e e e e e e e e e", &graphics::cmd::PutChipFrame},
    {0x0A2, "_cls_rgb", "e e e e e e e", &graphics::cmd::_cls_rgb},
    {0x0A3, "loadgrph", "e e e e e s ?(v v v v) ?e", &graphics::cmd::loadgrph},
    {0x0A4, "_change_window_bit", "e e", &graphics::cmd::_change_window_bit},
    {0x0A5, "_get_window_bit", "v e", &graphics::cmd::_get_window_bit},
    {0x0A6, "_copy_rgb", "e e e e e e e e e e", &graphics::cmd::_copy_rgb},
    {0x0A8, "_set_input_event", "l", &cmd::_set_input_event},
    {0x0A9, "_set_input_event_file", "s", &cmd::_set_input_event_file},
    {0x0AA, "_suspend_input_event", "", &cmd::_suspend_input_event},
    {0x0AB, "_get_input", "v v", &frame::cmd::_get_input},
    {0x0AC, "_set_input_key", "e e", &frame::cmd::_set_input_key},
    {0x0AD, "_get_input_key", "v e", &frame::cmd::_get_input_key},
    {0x0AE, "_set_font", "e ?e", &text::cmd::_set_font},
    {0x0AF, "_read_image_table", "v l *e", &cmd::_read_image_table},
    {0x0B0, "CopyFileMeter", "s s e e e e e e e e e ?v", &archive::cmd::CopyFileMeter},
    {0x0B1, "change_window", "e e", &graphics::cmd::change_window},
    {0x0B2, "GetCopyPat", "e e e e e", &graphics::cmd::GetCopyPat},
    {0x0B3, "SetCopyPat", "e e e e e", &graphics::cmd::SetCopyPat},
    {0x0B4, "_anime_on", "", &graphics::cmd::_anime_on},
    {0x0B5, "_anime_off", "", &graphics::cmd::_anime_off},
    {0x0B6, "_anime", "e e e e", &graphics::cmd::_anime},
    {0x0B7, "_set_anime_value", "e e e e e e e e e e e e e", &graphics::cmd::_set_anime_value},
    {0x0B8, "_set_anime_data", "e e *e", &graphics::cmd::_set_anime_data},
    {0x0B9, "_set_anime_max", "e", &graphics::cmd::_set_anime_max},
    {0x0BA, "_debug_print", "s", &sys::cmd::_debug_print},
    {0x0BB, "_debug_print_value", "s e", &sys::cmd::_debug_print_value},
    {0x0BC, "_set_wait_mark", "e", &text::cmd::_set_wait_mark},
    {0x0BD, "_set_wait_mark_fill", "e e e e e e", &text::cmd::_set_wait_mark_fill},
    {0x0BE, "_set_wait_mark_copy", "e e e e e e e e e", &text::cmd::_set_wait_mark_copy},
    {0x0BF, "_set_wait_mark_pause", "e e", &text::cmd::_set_wait_mark_pause},
    {0x0C0, "_clear_wait_mark", "", &text::cmd::_clear_wait_mark},
    {0x0C1, "_get_cancel_advance", "v", &frame::cmd::_get_cancel_advance},
    {0x0C2, "_set_cancel_advance", "e", &frame::cmd::_set_cancel_advance},
    {0x0C3, "_save_sprite", "s s ?v", &graphics::cmd::_save_sprite},
    {0x0C4, "_load_sprite", "s s", &graphics::cmd::_load_sprite},
    {0x0C5, "_click_on_press_on", "", &frame::cmd::_click_on_press_on},
    {0x0C6, "_click_on_press_off", "", &frame::cmd::_click_on_press_off},
    {0x0C7, "_write_profile", "s s s", &sys::cmd::_write_profile},
    {0x0C8, "_system_param", "e e s e", &sys::cmd::_system_param},
    {0x0C9, "_set_choice_depth", "e", &text::cmd::_set_choice_depth},
    {0x0CA, "_cls_hidden", "e e e e e e e", &graphics::cmd::_cls_hidden},
    {0x0CB, "_copy_hidden", "e e e e e e e e e e", &graphics::cmd::_copy_hidden},
    {0x0CC, "_cls_rgb_hidden", "e e e e e e e", &graphics::cmd::_cls_rgb_hidden},
    {0x0CD, "_copy_rgb_hidden", "e e e e e e e e e e", &graphics::cmd::_copy_rgb_hidden},
    {0x0CE, "_set_vertical", "e", &text::cmd::_set_vertical},
    {0x0CF, "_get_vertical", "v", &text::cmd::_get_vertical},
    {0x0D0, "save grph", "#", nullptr},
    {0x0D1, "copy library", "#", nullptr},
    {0x0D2, "_get_position", "v", &cmd::_get_position},
    {0x0D3, "GetSprite24", "e e e e e e e", &graphics::cmd::GetSprite24},
    {0x0D4, "PutSprite24", "e e e e", &graphics::cmd::PutSprite24},
    {0x0D5, "_return_text_drop", "e", &cmd::_return_text_drop},
    {0x0D6, "_release_wait", "?e", &frame::cmd::_release_wait},
    {0x0D7, "_get_advance_cause", "v", &text::cmd::_get_advance_cause},
    {0x0D8, "_set_advance_key_index", "e e", &frame::cmd::_set_advance_key_index},
    {0x0D9, "_move_mes_area", "e e e", &text::cmd::_move_mes_area},
    {0x0DA, "_get_choice_input", "v", &frame::cmd::_get_choice_input},
    {0x0DB, "_special_folder", "e e e", &sys::cmd::_special_folder},
    {0x0DC, "_shortcut", "s s", &sys::cmd::_shortcut},
    {0x0DD, "_shell_execute", "s s e", &sys::cmd::_shell_execute},
    {0x0DE, "PutChipHidden", "e e e e e e e e e", &graphics::cmd::PutChipHidden},
    {0x0DF, "PutChipFrameHidden", "e e e e e e e e e e e e e e e e e e e e e e e", &graphics::cmd::PutChipFrameHidden},
    {0x0E0, "icon library", "#", nullptr},
    {0x0E1, "mixer library", "#", nullptr},
    {0x0E2, "system status library", "#", nullptr},
    {0x0E3, "file/time library", "#", nullptr},
    {0x0E4, "cdda/avi library", "#", nullptr},
    {0x0E5, "system/mouse library", "#", nullptr},
    {0x0E6, "wheel library", "#", nullptr},
    {0x0E7, "mes library", "#", nullptr},
    {0x0E8, "_call_frame", "F", &cmd::_call_frame},  // a whole _frame_end instruction follows the head
    {0x0E9, "_frame_end", "l v e *a", &cmd::_frame_end},  // reached on return from _call_frame
    {0x0EA, "_return_drop", "e", &cmd::_return_drop},
    {0x0EB, "_resume_input_event", "", &cmd::_resume_input_event},
    // Library 1: palette (0x100-0x103, 0x110-0x119)
    {0x100, "_palette_apply", "", &graphics::cmd::_palette_apply},
    {0x101, "_set_palette", "e e e e", &graphics::cmd::_set_palette},
    {0x102, "_set_palette_rgb", "e e", &graphics::cmd::_set_palette_rgb},
    {0x103, "_set_fade_level", "e", &graphics::cmd::_set_fade_level},
    {0x110, "_wait_fade", "", &graphics::cmd::_wait_fade},
    {0x111, "_set_palette_noapply", "e e e e", &graphics::cmd::_set_palette_noapply},
    {0x112, "_set_palette_rgb_noapply", "e e", &graphics::cmd::_set_palette_rgb_noapply},
    {0x113, "_get_palette", "v v v e", &graphics::cmd::_get_palette},
    {0x114, "_get_palette_rgb", "v e", &graphics::cmd::_get_palette_rgb},
    {0x115, "_set_palette_flag", "e e", &graphics::cmd::_set_palette_flag},
    {0x116, "_get_palette_flag", "v e", &graphics::cmd::_get_palette_flag},
    {0x117, "_set_palette_block", "e e e", &graphics::cmd::_set_palette_block},
    {0x118, "_set_palette_block_noapply", "e e e", &graphics::cmd::_set_palette_block_noapply},
    {0x119, "_get_palette_block", "e e e", &graphics::cmd::_get_palette_block},
    // Library 2: control flow, calls, variables (0x200-0x27A)
    {0x200, "_let", "v e", &cmd::_let},
    {0x201, "_let_not", "v e", &cmd::_let_not},
    {0x202, "_let_neg", "v e", &cmd::_let_neg},
    {0x203, "_shl", "v e e", &cmd::_shl},
    {0x204, "_shr", "v e e", &cmd::_shr},
    {0x205, "_rol", "v e e", &cmd::_rol},
    {0x206, "_ror", "v e e", &cmd::_ror},
    {0x207, "_and", "v e e", &cmd::_and},
    {0x208, "_or", "v e e", &cmd::_or},
    {0x209, "_xor", "v e e", &cmd::_xor},
    {0x20A, "_bit_set", "v e e", &cmd::_bit_set},
    {0x20B, "_bit_clear", "v e e", &cmd::_bit_clear},
    {0x20C, "_add", "v e e", &cmd::_add},
    {0x20D, "_sub", "v e e", &cmd::_sub},
    {0x20E, "_mul", "v e e", &cmd::_mul},
    {0x20F, "_mul", "v e e", &cmd::_mul},  // same handler as 0x20E
    {0x210, "_divu", "v e e", &cmd::_divu},
    {0x211, "_div", "v e e", &cmd::_div},
    {0x212, "_modu", "v e e", &cmd::_modu},
    {0x213, "_mod", "v e e", &cmd::_mod},
    {0x214, "_array_get", "v *e", &cmd::_array_get},
    {0x215, "_array_set", "*e", &cmd::_array_set},
    {0x216, "_push", "e", &cmd::_push},
    {0x217, "_pop", "v", &cmd::_pop},
    {0x218, "_push_range", "v v", &cmd::_push_range},
    {0x219, "_pop_range", "v v", &cmd::_pop_range},
    {0x21A, "_goto", "l", &cmd::_goto},
    {0x21B, "_gosub", "l", &cmd::_gosub},
    {0x21C, "_return", "", &cmd::_return},
    {0x21D, "_switch", "e", &cmd::_switch},
    {0x21E, "_endswitch", "D B", &cmd::_endswitch},
    {0x21F, "_case", "e", &cmd::_case},
    {0x220, "_default", "", &cmd::_case},  // same handler as 0x21F
    {0x221, "_break", "", &cmd::_break},
    {0x222, "_while", "e", &cmd::_while},
    {0x223, "_while", "e", &cmd::_while},  // same handler as 0x222
    {0x224, "_endwhile", "D", &cmd::_endwhile},
    {0x225, "_do", "", &cmd::_do},
    {0x226, "_loop", "D e", &cmd::_loop},
    {0x227, "_loop", "D e", &cmd::_loop},  // same handler as 0x226
    {0x228, "_if", "e", &cmd::_if},
    {0x229, "_if", "e", &cmd::_if},  // same handler as 0x228
    {0x22A, "_else", "", &cmd::_else},
    {0x22B, "_elseif", "e", &cmd::_else},  // same handler as 0x22A
    {0x22C, "_elseif", "e", &cmd::_else},  // same handler as 0x22A
    {0x22D, "_endif", "", &cmd::_endif},
    {0x22E, "_for", "v e e e", &cmd::_for},
    {0x22F, "_endfor", "D D D D", &cmd::_endfor},
    {0x230, "_set_string_base", "e v", &cmd::_set_string_base},
    {0x231, "_get_string_base", "v e", &cmd::_get_string_base},
    {0x232, "_poke8", "e e e", &cmd::_poke8},
    {0x233, "_poke16", "e e e", &cmd::_poke16},
    {0x234, "_poke24", "e e e", &cmd::_poke24},
    {0x235, "_poke32", "e e e", &cmd::_poke32},
    {0x236, "_put_text", "e e s", &cmd::_put_text},
    {0x237, "_put_text_z", "e e s", &cmd::_put_text_z},
    {0x238, "_peek8", "v e e", &cmd::_peek8},
    {0x239, "_peek16", "v e e", &cmd::_peek16},
    {0x23A, "_peek24", "v e e", &cmd::_peek24},
    {0x23B, "_peek32", "v e e", &cmd::_peek32},
    {0x23C, "_random", "v e e", &cmd::_random},
    {0x23D, "_randomize", "e", &cmd::_randomize},
    {0x23E, "_clear_vars", "v v", &cmd::_clear_vars},
    {0x23F, "_divmod", "v v e e", &cmd::_divmod},
    {0x240, "_goto_value", "e", &cmd::_goto_value},
    {0x241, "_gosub_value", "e", &cmd::_gosub_value},
    {0x242, "_on_goto", "e *l", &cmd::_on_goto},
    {0x243, "_on_gosub", "e *l", &cmd::_on_gosub},
    {0x244, "_on_gosub_text", "e *l", &cmd::_on_gosub_text},
    {0x245, "_label", "e", &cmd::_label},
    {0x246, "_find_label", "v e", &cmd::_find_label},
    {0x247, "_call_lib", "e", &cmd::_call_lib},
    {0x248, "_lib_loaded", "v e", &cmd::_lib_loaded},
    {0x249, "_load_lib", "e s", &cmd::_load_lib},
    {0x24A, "_free_lib", "e", &cmd::_free_lib},
    {0x24B, "_fill_vars", "v e ?e ?e", &cmd::_fill_vars},
    {0x24C, "_copy_vars", "v v e ?e ?e", &cmd::_copy_vars},
    {0x24D, "_eval", "*e", &cmd::_eval},
    {0x24E, "_goto_if", "l e", &cmd::_goto_if},
    {0x24F, "_goto_unless", "l e", &cmd::_goto_unless},
    {0x250, "_swap", "v v", &cmd::_swap},
    {0x251, "_let_const", "v d", &cmd::_let_const},
    {0x252, "_compare_seq", "v *(e e)", &cmd::_compare_seq},
    {0x253, "_clear_vars_at", "e e", &cmd::_clear_vars_at},
    {0x254, "_fill_vars_at", "e e ?e ?e", &cmd::_fill_vars_at},
    {0x255, "_copy_vars_at", "e e e ?e ?e", &cmd::_copy_vars_at},
    {0x256, "_vars_from_snapshot", "v v e ?e ?e", &cmd::_vars_from_snapshot},
    {0x257, "_vars_from_snapshot_at", "e e e ?e ?e", &cmd::_vars_from_snapshot_at},
    {0x258, "_vars_to_snapshot", "v v e ?e ?e", &cmd::_vars_to_snapshot},
    {0x259, "_vars_to_snapshot_at", "e e e ?e ?e", &cmd::_vars_to_snapshot_at},
    {0x25A, "_snapshot_copy", "v v e ?e ?e", &cmd::_snapshot_copy},
    {0x25B, "_snapshot_copy_at", "e e e ?e ?e", &cmd::_snapshot_copy_at},
    {0x25C, "_inc", "v", &cmd::_inc},
    {0x25D, "_dec", "v", &cmd::_dec},
    {0x25E, "_not_in_place", "v", &cmd::_not_in_place},
    {0x25F, "_neg_in_place", "v", &cmd::_neg_in_place},
    {0x260, "_shl_in_place", "v e", &cmd::_shl_in_place},
    {0x261, "_shr_in_place", "v e", &cmd::_shr_in_place},
    {0x262, "_rol_in_place", "v e", &cmd::_rol_in_place},
    {0x263, "_ror_in_place", "v e", &cmd::_ror_in_place},
    {0x264, "_and_in_place", "v e", &cmd::_and_in_place},
    {0x265, "_or_in_place", "v e", &cmd::_or_in_place},
    {0x266, "_xor_in_place", "v e", &cmd::_xor_in_place},
    {0x267, "_bit_set_in_place", "v e", &cmd::_bit_set_in_place},
    {0x268, "_bit_clear_in_place", "v e", &cmd::_bit_clear_in_place},
    {0x269, "_add_in_place", "v e", &cmd::_add_in_place},
    {0x26A, "_sub_in_place", "v e", &cmd::_sub_in_place},
    {0x26B, "_mul_in_place", "v e", &cmd::_mul_in_place},
    {0x26C, "_mul_in_place", "v e", &cmd::_mul_in_place},  // same handler as 0x26B
    {0x26D, "_divu_in_place", "v e", &cmd::_divu_in_place},
    {0x26E, "_div_in_place", "v e", &cmd::_div_in_place},
    {0x26F, "_modu_in_place", "v e", &cmd::_modu_in_place},
    {0x270, "_mod_in_place", "v e", &cmd::_mod_in_place},
    {0x271, "_shl", "v e e", &cmd::_shl},  // same handler as 0x203
    {0x272, "_shl_in_place", "v e", &cmd::_shl_in_place},  // same handler as 0x260
    {0x273, "_sar", "v e e", &cmd::_sar},
    {0x274, "_sar_in_place", "v e", &cmd::_sar_in_place},
    {0x275, "_vars_from_slot", "v v v e ?e ?e", &cmd::_vars_from_slot},
    {0x276, "_vars_from_slot_at", "v e e e ?e ?e", &cmd::_vars_from_slot_at},
    {0x277, "_vars_to_slot", "v v v e ?e ?e", &cmd::_vars_to_slot},
    {0x278, "_vars_to_slot_at", "v e e e ?e ?e", &cmd::_vars_to_slot_at},
    {0x279, "_slot_copy", "v v v v e ?e ?e", &cmd::_slot_copy},
    {0x27A, "_slot_copy_at", "v v e e e ?e ?e", &cmd::_slot_copy_at},
    // Library 3: extension (0x300-0x302; 0x303-0x31F hold the extension undefined handler)
    {0x300, "extend00", "#", nullptr},
    {0x301, "extend01", "#", nullptr},
    {0x302, "_var_search", "#", nullptr},
    // Library 4: character classes and strings (0x400-0x41B, 0x420-0x433, 0x440-0x49B)
    {0x400, "_is_alnum", "v e", &cmd::_is_alnum},
    {0x401, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},  // every odd opcode to 0x41B: byte at (s, o) not 0
    {0x402, "_is_alpha", "v e", &cmd::_is_alpha},
    {0x403, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x404, "_is_ascii", "v e", &cmd::_is_ascii},
    {0x405, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x406, "_is_cntrl", "v e", &cmd::_is_cntrl},
    {0x407, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x408, "_is_csym", "v e", &cmd::_is_csym},
    {0x409, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x40A, "_is_csymf", "v e", &cmd::_is_csymf},
    {0x40B, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x40C, "_is_digit", "v e", &cmd::_is_digit},
    {0x40D, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x40E, "_is_print", "v e", &cmd::_is_print},
    {0x40F, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x410, "_is_graph", "v e", &cmd::_is_graph},
    {0x411, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x412, "_is_punct", "v e", &cmd::_is_punct},
    {0x413, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x414, "_is_space", "v e", &cmd::_is_space},
    {0x415, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x416, "_is_lower", "v e", &cmd::_is_lower},
    {0x417, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x418, "_is_upper", "v e", &cmd::_is_upper},
    {0x419, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x41A, "_is_xdigit", "v e", &cmd::_is_xdigit},
    {0x41B, "_is_nonzero_at", "v e e", &cmd::_is_nonzero_at},
    {0x420, "_is_alnum_kana", "v e", &cmd::_is_alnum_kana},
    {0x421, "_is_alnum_kana_at", "v e e", &cmd::_is_alnum_kana_at},
    {0x422, "_is_alpha_kana", "v e", &cmd::_is_alpha_kana},
    {0x423, "_is_alpha_kana_at", "v e e", &cmd::_is_alpha_kana_at},
    {0x424, "_is_graph_kana", "v e", &cmd::_is_graph_kana},
    {0x425, "_is_graph_kana_at", "v e e", &cmd::_is_graph_kana_at},
    {0x426, "_is_kana", "v e", &cmd::_is_kana},
    {0x427, "_is_kana_at", "v e e", &cmd::_is_kana_at},
    {0x428, "_is_kana_letter", "v e", &cmd::_is_kana_letter},
    {0x429, "_is_kana_letter_at", "v e e", &cmd::_is_kana_letter_at},
    {0x42A, "_is_kana_symbol", "v e", &cmd::_is_kana_symbol},
    {0x42B, "_is_kana_symbol_at", "v e e", &cmd::_is_kana_symbol_at},
    {0x42C, "_is_lead_byte", "v e", &cmd::_is_lead_byte},
    {0x42D, "_is_lead_byte_at", "v e e", &cmd::_is_lead_byte_at},
    {0x42E, "_is_punct_kana", "v e", &cmd::_is_punct_kana},
    {0x42F, "_is_punct_kana_at", "v e e", &cmd::_is_punct_kana_at},
    {0x430, "_is_print_kana", "v e", &cmd::_is_print_kana},
    {0x431, "_is_print_kana_at", "v e e", &cmd::_is_print_kana_at},
    {0x432, "_is_trail_byte", "v e", &cmd::_is_trail_byte},
    {0x433, "_is_trail_byte_at", "v e e", &cmd::_is_trail_byte_at},
    {0x440, "_is_mb_alpha", "v e", &cmd::_is_mb_alpha},
    {0x441, "_is_mb_alpha_at", "v e e", &cmd::_is_mb_alpha_at},
    {0x442, "_is_mb_digit", "v e", &cmd::_is_mb_digit},
    {0x443, "_is_mb_digit_at", "v e e", &cmd::_is_mb_digit_at},
    {0x444, "_is_hiragana", "v e", &cmd::_is_hiragana},
    {0x445, "_is_hiragana_at", "v e e", &cmd::_is_hiragana_at},
    {0x446, "_is_katakana", "v e", &cmd::_is_katakana},
    {0x447, "_is_katakana_at", "v e e", &cmd::_is_katakana_at},
    {0x448, "_is_non_kanji", "v e", &cmd::_is_non_kanji},
    {0x449, "_is_non_kanji_at", "v e e", &cmd::_is_non_kanji_at},
    {0x44A, "_is_kanji1", "v e", &cmd::_is_kanji1},
    {0x44B, "_is_kanji1_at", "v e e", &cmd::_is_kanji1_at},
    {0x44C, "_is_kanji2", "v e", &cmd::_is_kanji2},
    {0x44D, "_is_kanji2_at", "v e e", &cmd::_is_kanji2_at},
    {0x44E, "_is_mb_lower", "v e", &cmd::_is_mb_lower},
    {0x44F, "_is_mb_lower_at", "v e e", &cmd::_is_mb_lower_at},
    {0x450, "_is_double_byte", "v e", &cmd::_is_double_byte},
    {0x451, "_is_double_byte_at", "v e e", &cmd::_is_double_byte_at},
    {0x452, "_is_mb_print", "v e", &cmd::_is_mb_print},
    {0x453, "_is_mb_print_at", "v e e", &cmd::_is_mb_print_at},
    {0x454, "_is_mb_space", "v e", &cmd::_is_mb_space},
    {0x455, "_is_mb_space_at", "v e e", &cmd::_is_mb_space_at},
    {0x456, "_is_symbol", "v e", &cmd::_is_symbol},
    {0x457, "_is_symbol_at", "v e e", &cmd::_is_symbol_at},
    {0x458, "_is_mb_upper", "v e", &cmd::_is_mb_upper},
    {0x459, "_is_mb_upper_at", "v e e", &cmd::_is_mb_upper_at},
    {0x45A, "_byte_type", "v v e", &cmd::_byte_type},  // type is a variable index: 1 = after a lead byte
    {0x45B, "_byte_type_at", "v e e e", &cmd::_byte_type_at},
    {0x45C, "_char_bytes", "v e e e", &cmd::_char_bytes},
    {0x45D, "_strcat", "e s", &cmd::_strcat},
    {0x45E, "_strcat_var", "e e e", &cmd::_strcat_var},
    {0x45F, "_strcat", "e s", &cmd::_strcat},
    {0x460, "_strcat_var", "e e e", &cmd::_strcat_var},
    {0x461, "_strncat", "e s e", &cmd::_strncat},
    {0x462, "_strncat_var", "e e e e", &cmd::_strncat_var},
    {0x463, "_mbsncat", "e s e", &cmd::_mbsncat},
    {0x464, "_mbsncat_var", "e e e e", &cmd::_mbsncat_var},
    {0x465, "_strcpy", "e e s", &cmd::_strcpy},
    {0x466, "_strcpy_var", "e e e e", &cmd::_strcpy_var},
    {0x467, "_strcpy", "e e s", &cmd::_strcpy},
    {0x468, "_strcpy_var", "e e e e", &cmd::_strcpy_var},
    {0x469, "_strncpy", "e e s e", &cmd::_strncpy},
    {0x46A, "_strncpy_var", "e e e e e", &cmd::_strncpy_var},
    {0x46B, "_mbsncpy", "e e s e", &cmd::_mbsncpy},
    {0x46C, "_mbsncpy_var", "e e e e e", &cmd::_mbsncpy_var},
    {0x46D, "_atoi", "v s", &cmd::_atoi},
    {0x46E, "_atoi_var", "v e e", &cmd::_atoi_var},
    {0x46F, "_itoa", "v e e e", &cmd::_itoa},  // the string number is read as a variable index
    {0x470, "_strcmp", "v e e s", &cmd::_strcmp},
    {0x471, "_strcmp_var", "v e e e e", &cmd::_strcmp_var},
    {0x472, "_stricmp", "v e e s", &cmd::_stricmp},
    {0x473, "_stricmp_var", "v e e e e", &cmd::_stricmp_var},
    {0x474, "_strncmp", "v e e e s", &cmd::_strncmp},
    {0x475, "_strncmp_var", "v e e e e e", &cmd::_strncmp_var},
    {0x476, "_strnicmp", "v e e e s", &cmd::_strnicmp},
    {0x477, "_strnicmp_var", "v e e e e e", &cmd::_strnicmp_var},
    {0x478, "_mbscmp", "v e e s", &cmd::_mbscmp},
    {0x479, "_mbscmp_var", "v e e e e", &cmd::_mbscmp_var},
    {0x47A, "_mbsicmp", "v e e s", &cmd::_mbsicmp},
    {0x47B, "_mbsicmp_var", "v e e e e", &cmd::_mbsicmp_var},
    {0x47C, "_mbsncmp", "v e e e s", &cmd::_mbsncmp},
    {0x47D, "_mbsncmp_var", "v e e e e e", &cmd::_mbsncmp_var},
    {0x47E, "_mbsnicmp", "v e e e s", &cmd::_mbsnicmp},
    {0x47F, "_mbsnicmp_var", "v e e e e e", &cmd::_mbsnicmp_var},
    {0x480, "_strlen", "v s", &cmd::_strlen},
    {0x481, "_strlen_var", "v e e", &cmd::_strlen_var},
    {0x482, "_mbslen", "v s", &cmd::_mbslen},
    {0x483, "_mbslen_var", "v e e", &cmd::_mbslen_var},
    {0x484, "_strcat_raw", "e s", &cmd::_strcat_raw},
    {0x485, "_strcat_raw", "e s", &cmd::_strcat_raw},
    {0x486, "_strncat_raw", "e s e", &cmd::_strncat_raw},
    {0x487, "_mbsncat_raw", "e s e", &cmd::_mbsncat_raw},
    {0x488, "_strcpy_raw", "e e s", &cmd::_strcpy_raw},
    {0x489, "_strcpy_raw", "e e s", &cmd::_strcpy_raw},
    {0x48A, "_strncpy_raw", "e e s e", &cmd::_strncpy_raw},
    {0x48B, "_mbsncpy_raw", "e e s e", &cmd::_mbsncpy_raw},
    {0x48C, "_atoi_raw", "v s", &cmd::_atoi_raw},
    {0x48D, "_strcmp_raw", "v e e s", &cmd::_strcmp_raw},
    {0x48E, "_stricmp_raw", "v e e s", &cmd::_stricmp_raw},
    {0x48F, "_strncmp_raw", "v e e e s", &cmd::_strncmp_raw},
    {0x490, "_strnicmp_raw", "v e e e s", &cmd::_strnicmp_raw},
    {0x491, "_mbscmp_raw", "v e e s", &cmd::_mbscmp_raw},
    {0x492, "_mbsicmp_raw", "v e e s", &cmd::_mbsicmp_raw},
    {0x493, "_mbsncmp_raw", "v e e e s", &cmd::_mbsncmp_raw},
    {0x494, "_mbsnicmp_raw", "v e e e s", &cmd::_mbsnicmp_raw},
    {0x495, "_strlen_raw", "v s", &cmd::_strlen_raw},
    {0x496, "_mbslen_raw", "v s", &cmd::_mbslen_raw},
    {0x497, "_list_insert", "e e e s s", &cmd::_list_insert},
    {0x498, "_list_insert_raw", "e e e s s", &cmd::_list_insert_raw},
    {0x499, "_list_insert_value", "e e e e s s", &cmd::_list_insert_value},
    {0x49A, "_list_insert_value_raw", "e e e e s s", &cmd::_list_insert_value_raw},
    {0x49B, "_strswap", "e e e e", &cmd::_strswap},
    // Library 5: line drawing (0x500-0x50B)
    {0x500, "_line8", "e e e e e e", &graphics::cmd::_line8},
    {0x501, "_line8", "e e e e e e", &graphics::cmd::_line8_hidden},
    {0x502, "_line24", "e e e e e e", &graphics::cmd::_line24},
    {0x503, "_line24", "e e e e e e", &graphics::cmd::_line24_hidden},
    {0x504, "_polyline8", "e e e e e e *(e e)", &graphics::cmd::_polyline8},
    {0x505, "_polyline8", "e e e e e e *(e e)", &graphics::cmd::_polyline8_hidden},
    {0x506, "_polyline24", "e e e e e e *(e e)", &graphics::cmd::_polyline24},
    {0x507, "_polyline24", "e e e e e e *(e e)", &graphics::cmd::_polyline24_hidden},
    {0x508, "_segments8", "e e *(e e e e)", &graphics::cmd::_segments8},
    {0x509, "_segments8", "e e *(e e e e)", &graphics::cmd::_segments8_hidden},
    {0x50A, "_segments24", "e e *(e e e e)", &graphics::cmd::_segments24},
    {0x50B, "_segments24", "e e *(e e e e)", &graphics::cmd::_segments24_hidden},
};

// Members carry a name of their own where the command has one; the others are written by
// their library's name and number.
constexpr SubCommandInfo kSaveGrph[] = {
    {0, "", "e e e e e s ?v", &graphics::cmd::save_grph},
};

constexpr SubCommandInfo kCopyLibrary[] = {
    {0, "", "e e e e e e e e e", &graphics::cmd::_brightness_copy_rgb},
    {1, "", "e e e e e e e e e", &graphics::cmd::_brightness_copy_rgb_hidden},
    {2, "", "e e e e e e e e e e e", &graphics::cmd::_brightness_copy},
    {3, "", "e e e e e e e e e e e", &graphics::cmd::_brightness_copy_hidden},
    {4, "", "e e e e e e e e e e", &graphics::cmd::_shadow_copy_rgb},
    {5, "", "e e e e e e e e e e", &graphics::cmd::_shadow_copy_rgb_hidden},
    {6, "", "e e e e e e e e e e e e", &graphics::cmd::_shadow_copy},
    {7, "", "e e e e e e e e e e e e", &graphics::cmd::_shadow_copy_hidden},
    {8, "", "e e e e e e e e e e e", &graphics::cmd::_shadow_copy_keyed_rgb},
    {9, "", "e e e e e e e e e e e", &graphics::cmd::_shadow_copy_keyed_rgb_hidden},
    {10, "", "e e e e e e e e e e e e e", &graphics::cmd::_shadow_copy_keyed},
    {11, "", "e e e e e e e e e e e e e", &graphics::cmd::_shadow_copy_keyed_hidden},
    {12, "", "e e e e e e e e e e e e e e", &graphics::cmd::_shadow_compose_rgb},
    {13, "", "e e e e e e e e e e e e e e", &graphics::cmd::_shadow_compose_rgb_hidden},
    {14, "", "e e e e e e e e e e e e e e e e", &graphics::cmd::_shadow_compose},
    {15, "", "e e e e e e e e e e e e e e e e", &graphics::cmd::_shadow_compose_hidden},
    {16, "", "e e e e e e e e e e e", &graphics::cmd::_compare_copy},
    {17, "", "e e e e e e e e e e e", &graphics::cmd::_compare_copy_hidden},
    {18, "", "e e e e e e e e e e e e", &graphics::cmd::_blend_copy_rgb},
    {19, "", "e e e e e e e e e e e e", &graphics::cmd::_blend_copy_rgb_hidden},
    {20, "", "e e e e e e e e e e e e e e", &graphics::cmd::_blend_copy},
    {21, "", "e e e e e e e e e e e e e e", &graphics::cmd::_blend_copy_hidden},
    {22, "", "e e e e e e e e e e e e e e", &graphics::cmd::_mask_blend},
    {23, "", "e e e e e e e e e e e e e e", &graphics::cmd::_mask_blend_hidden},
    {24, "", "e e e e e e e e e e e e e e e", &graphics::cmd::_mask_blend_channel},
    {25, "", "e e e e e e e e e e e e e e e", &graphics::cmd::_mask_blend_channel_hidden},
    {26, "", "e e e e e e e e e e e e e e", &graphics::cmd::_channel_minimum},
    {27, "", "e e e e e e e e e e e e e e", &graphics::cmd::_channel_minimum_hidden},
    {28, "", "e e e e e e e e e e", &graphics::cmd::_channel_minimum_into},
    {29, "", "e e e e e e e e e e", &graphics::cmd::_channel_minimum_into_hidden},
    {30, "", "e e e e e e e e", &graphics::cmd::_direct_present},
    {31, "", "e e e e e e e e e e e", &graphics::cmd::_self_blend},
    {32, "", "e e e e e e e e e e e", &graphics::cmd::_self_blend_hidden},
    {33, "", "e e e e e e e e", &graphics::cmd::_self_blend_in_place},
    {34, "", "e e e e e e e e", &graphics::cmd::_self_blend_in_place_hidden},
    {35, "_load_pic256_to24", "e e e e e s ?(v v v v)", &graphics::cmd::_load_pic256_to24},
    {36, "_load_spi_plugins", "", &graphics::cmd::_load_spi_plugins},
    {37, "", "e e e e e v", &graphics::cmd::_pixels_to_vars},
    {38, "", "v e e e e e", &graphics::cmd::_vars_to_pixels},
    {39, "", "v e e e e e", &graphics::cmd::_vars_to_pixels_hidden},
    {40, "", "e e e e e e e e e e", &graphics::cmd::_stretch_copy},
    {41, "", "e e e e e e e e e e", &graphics::cmd::_stretch_copy_hidden},
    {42, "", "e e e e e e e e e e", &graphics::cmd::_channel_copy},
    {43, "", "e e e e e e e e e e", &graphics::cmd::_channel_copy_hidden},
    {44, "", "e e e e e e e e e e", &graphics::cmd::_channel_swap},
    {45, "", "e e e e e e e e e e", &graphics::cmd::_channel_swap_hidden},
    {46, "", "e e e e e e e e", &graphics::cmd::_pixel_swap},
    {47, "", "e e e e e e e e", &graphics::cmd::_pixel_swap_hidden},
    {48, "_set_def_moji", "e e e e e e e", &text::cmd::_set_def_moji},
};

constexpr SubCommandInfo kIconLibrary[] = {
    {0, "_set_choice_warp_point", "e e e", &text::cmd::_set_choice_warp_point},
    {1, "IconAlloc", "e", &graphics::cmd::IconAlloc},
    {2, "_set_icon_data", "e *e", &graphics::cmd::_set_icon_data},
    {3, "_add_icon_data", "v *e", &graphics::cmd::_add_icon_data},
    {4, "_get_choice_count", "v", &text::cmd::_get_choice_count},
    {5, "_get_choice_index", "v", &text::cmd::_get_choice_index},
    {6, "_get_choice_text", "e e e", &text::cmd::_get_choice_text_6},
    {7, "_get_choice_text", "e e e", &text::cmd::_get_choice_text_7},
    {8, "_get_choice_text", "e e", &text::cmd::_get_choice_text_8},
    {9, "_get_choice_text", "e e", &text::cmd::_get_choice_text_9},
    {10, "_clear_choice_triggers", "", &text::cmd::_clear_choice_triggers},
    {11, "_get_choice_rect", "e v v v v", &text::cmd::_get_choice_rect},
    {12, "_set_choice_key", "e e", &text::cmd::_set_choice_key},
    {13, "_clear_choice_key", "e", &text::cmd::_clear_choice_key},
    {14, "_clear_advance_keys", "", &frame::cmd::_clear_advance_keys},
    {15, "_set_advance_key", "e e", &frame::cmd::_set_advance_key},
    {16, "_set_pointer_ignore", "e", &text::cmd::_set_pointer_ignore},
    {17, "_get_pointer_ignore", "v", &text::cmd::_get_pointer_ignore},
    {18, "_set_icon_reg", "e", &graphics::cmd::_set_icon_reg},
    {19, "_get_icon_reg", "v", &graphics::cmd::_get_icon_reg},
    {20, "_set_icon_table", "e *e", &graphics::cmd::_set_icon_table},
    {21, "create_backup_kanji_window", "e e", &text::cmd::create_backup_kanji_window},
    {22, "_set_backup_kanji", "e", &text::cmd::_set_backup_kanji},
    {23, "_put_backup_kanji", "e e e e e e e", &text::cmd::_put_backup_kanji},
    {24, "_put_backup_kanji_hidden", "e e e e e e e", &text::cmd::_put_backup_kanji_hidden},
    {25, "_clear_backup_kanji", "", &text::cmd::_clear_backup_kanji},
    {26, "", "e", &graphics::cmd::icon_lib_26},
    {27, "", "e e", &graphics::cmd::icon_lib_27},
};

constexpr SubCommandInfo kMixerLibrary[] = {
    {0, "_set_cdda_vol", "e e", &sound::cmd::_set_cdda_vol},
    {1, "", "v v", &sound::cmd::get_cdda_vol_pair},
    {2, "_set_cdda_fader_vol", "e e", &sound::cmd::_set_cdda_fader_vol},
    {3, "", "v v", &sound::cmd::get_cdda_fader_pair},
    {4, "", "e e e e", &sound::cmd::cdda_fade_pair},
    {5, "", "e", &sound::cmd::cdda_fade_end},
    {6, "", "v e", &sound::cmd::slot_duration},
    {7, "", "v", &sound::cmd::mixer_setup},
    {8, "", "v", &sound::cmd::volume_dialog},
    {9, "_mixer_set_main_vol", "e", &sound::cmd::_mixer_set_main_vol},
    {10, "", "v", &sound::cmd::get_main_vol},
    {11, "_mixer_set_main_fader_vol", "e", &sound::cmd::_mixer_set_main_fader_vol},
    {12, "", "v", &sound::cmd::get_main_fader},
    {13, "", "e e", &sound::cmd::main_fade},
    {14, "", "e", &sound::cmd::main_fade_end},
    {15, "_mixer_set_cdda_vol", "e", &sound::cmd::_mixer_set_cdda_vol},
    {16, "", "v", &sound::cmd::get_cdda_vol},
    {17, "_mixer_set_cdda_fader_vol", "e", &sound::cmd::_mixer_set_cdda_fader_vol},
    {18, "", "v", &sound::cmd::get_cdda_fader},
    {19, "", "e e", &sound::cmd::cdda_fade},
    {20, "", "e", &sound::cmd::cdda_fade_end},
    {21, "_mixer_set_midi_vol", "e", &sound::cmd::_mixer_set_midi_vol},
    {22, "", "v", &sound::cmd::get_midi_vol},
    {23, "_mixer_set_midi_fader_vol", "e", &sound::cmd::_mixer_set_midi_fader_vol},
    {24, "", "v", &sound::cmd::get_midi_fader},
    {25, "", "e e", &sound::cmd::midi_fade},
    {26, "", "e", &sound::cmd::midi_fade_end},
    {27, "_mixer_set_wave_vol", "e", &sound::cmd::_mixer_set_wave_vol},
    {28, "", "v", &sound::cmd::get_wave_vol},
    {29, "_mixer_set_wave_fader_vol", "e", &sound::cmd::_mixer_set_wave_fader_vol},
    {30, "", "v", &sound::cmd::get_wave_fader},
    {31, "", "e e", &sound::cmd::wave_fade},
    {32, "", "e", &sound::cmd::wave_fade_end},
    {33, "", "e e", &sound::cmd::channel_from_slot},
    {34, "", "e s e", &sound::cmd::load_channel},
    {35, "", "e e e", &sound::cmd::play_channel},
    {36, "", "e", &sound::cmd::stop_channel},
    {37, "", "", &sound::cmd::stop_all_channels},
    {38, "", "e", &sound::cmd::release_channel},
    {39, "", "", &sound::cmd::release_all_channels},
    {40, "", "e e", &sound::cmd::priority_filter},
    {41, "", "v", &sound::cmd::device_state},
    {42, "", "", &sound::cmd::device_init},
    {43, "", "v e", &sound::cmd::channel_duration},
    {44, "", "v e", &sound::cmd::channel_playing},
    {45, "", "", &sound::cmd::device_shutdown},
    {46, "", "e e e e", &sound::cmd::play_channel_slot},
    {47, "", "e e e e", &sound::cmd::play_channel_voice},
    {48, "", "e v", &sound::cmd::volume_slot_variable},
    {49, "", "e e", &sound::cmd::volume_slot_flag},
    {50, "", "e s", &sound::cmd::volume_slot_label},
    {51, "", "e e e", &sound::cmd::volume_slot_range},
    {52, "_mixer_set_dsound_vol", "e e", &sound::cmd::_mixer_set_dsound_vol},
    {53, "", "e v", &sound::cmd::get_dsound_vol},
    {54, "_mixer_set_dsound_fader_vol", "e e", &sound::cmd::_mixer_set_dsound_fader_vol},
    {55, "", "e v", &sound::cmd::get_dsound_fader_vol},
    {56, "", "e e e", &sound::cmd::channel_fade},
    {57, "", "e e", &sound::cmd::channel_fade_end},
    {58, "", "e e s e e e e", &sound::cmd::load_and_play},
    {59, "", "", &sound::cmd::unload_ogg},
    {60, "", "e e e e e", &sound::cmd::play_channel_pan},
    {61, "_pick_by_char", "v e e s e e e e e e e e e e e e", &sound::cmd::_pick_by_char},
};

constexpr SubCommandInfo kSystemStatusLibrary[] = {
    {0, "_get_switch", "v e", &sys::cmd::_get_switch},
    {1, "_set_switch", "e e", &sys::cmd::_set_switch},
    {2, "_get_title", "e", &sys::cmd::_get_title},
    {3, "_get_install_dir", "e", &sys::cmd::_get_install_dir},
    {4, "_get_disc_dir", "e", &sys::cmd::_get_disc_dir},
    {5, "_get_exe_name", "e", &sys::cmd::_get_exe_name},
    {6, "_get_exe_path", "e", &sys::cmd::_get_exe_path},
    {7, "_get_fast_mode", "v", &sys::cmd::_get_fast_mode},
    {8, "_add_slice_credit", "e", &sys::cmd::_add_slice_credit},
    {9, "_get_slice_credit", "v", &sys::cmd::_get_slice_credit},
    {10, "_get_active", "v", &sys::cmd::_get_active},
    {11, "_get_os_version", "v v v v", &sys::cmd::_get_os_version},
    {12, "_get_os_csd", "e e", &sys::cmd::_get_os_csd},
    {13, "_dir_input_ex", "v e e e e s e s", &sys::cmd::_dir_input_ex},
    {14, "_text_input_ex", "v e e e e s e s e s e s", &sys::cmd::_text_input_ex},
    {16, "_uninstall_copy", "", &sys::cmd::_uninstall_copy},
    {17, "_choice_box", "v v s s s s s s", &sys::cmd::_choice_box},
    {18, "_choice_box_ex", "v v e s e s e s e s e s e s", &sys::cmd::_choice_box_ex},
    {19, "_default_input", "v e e e s s s s s s", &sys::cmd::_default_input},
    {20, "_default_input_ex", "v e e e e s e s e s e s e s e s", &sys::cmd::_default_input_ex},
    {21, "_check_box", "v v s s s s", &sys::cmd::_check_box},
    {22, "_check_box_ex", "v v e s e s e s e s", &sys::cmd::_check_box_ex},
    {23, "_save_script_pos", "v", &sys::cmd::_save_script_pos},
    {24, "_restore_script_pos", "v", &sys::cmd::_restore_script_pos},
};

constexpr SubCommandInfo kFileTimeLibrary[] = {
    {0, "_read_file_part", "v e e s", &archive::cmd::_read_file_part},
    {1, "_get_file_time", "v v v v v v v v s", &archive::cmd::_get_file_time},
    {2, "_set_file_time", "e e e e e e e e s", &archive::cmd::_set_file_time},
    {3, "_find_first", "v s", &archive::cmd::_find_first},
    {4, "_find_next", "v", &archive::cmd::_find_next},
    {5, "_find_close", "", &archive::cmd::_find_close},
    {6, "_find_get_attr", "v", &archive::cmd::_find_get_attr},
    {7, "_find_get_creation_time", "v v v v v v v v", &archive::cmd::_find_get_creation_time},
    {8, "_find_get_access_time", "v v v v v v v v", &archive::cmd::_find_get_access_time},
    {9, "_find_get_write_time", "v v v v v v v v", &archive::cmd::_find_get_write_time},
    {10, "_find_get_size", "v v", &archive::cmd::_find_get_size},
    {11, "_find_get_name", "e e", &archive::cmd::_find_get_name},
    {12, "_find_get_name", "e e", &archive::cmd::_find_get_name},
    {13, "_exist_vrx", "v s", &archive::cmd::_exist_vrx},
    {14, "_exist_file", "v s", &archive::cmd::_exist_file},
    {15, "_get_file_time_vrx", "v v v v v v v v s", &archive::cmd::_get_file_time_vrx},
    {16, "_get_file_time_file", "v v v v v v v v s", &archive::cmd::_get_file_time_file},
    {17, "_copy_file_vrx_to_file", "s s", &archive::cmd::_copy_file_vrx_to_file},
    {18, "_copy_file_vrx_to_file_lzss", "s s", &archive::cmd::_copy_file_vrx_to_file_lzss},
    {19, "_open_vrx_exe", "", &archive::cmd::_open_vrx_exe},
    {20, "_text_load", "s", &archive::cmd::_text_load},
    {21, "_text_free", "", &archive::cmd::_text_free},
    {22, "_text_get_count", "v", &archive::cmd::_text_get_count},
    {23, "_text_get_line", "e e e", &archive::cmd::_text_get_line},
    {24, "_to_full_width", "e e e e", &archive::cmd::_to_full_width},
    {25, "_get_short_path", "e e e e e", &archive::cmd::_get_short_path},
    {26, "_get_short_path_self", "e e e", &archive::cmd::_get_short_path_self},
    {27, "_rename_file", "v s s", &archive::cmd::_rename_file},
    {28, "_save_vars_ex", "s e ?v", &archive::cmd::_save_vars_ex},
    {29, "_save_game2_ex", "s e ?v", &archive::cmd::_save_game2_ex},
    {30, "_load_vars_ex", "s", &archive::cmd::_load_vars_ex},
    {31, "_load_data_ex", "v e e s", &archive::cmd::_load_data_ex},
    {32, "_get_vrx_offset", "v s", &archive::cmd::_get_vrx_offset},
    {33, "_get_vrx_size", "v s", &archive::cmd::_get_vrx_size},
    {34, "SetGame3", "e", &archive::cmd::SetGame3},
    {35, "_restore_game3", "e", &archive::cmd::_restore_game3},
    {36, "_save_game3", "e s ?v", &archive::cmd::_save_game3},
    {37, "_save_game3_ex", "e s e ?v", &archive::cmd::_save_game3_ex},
    {38, "_merge_vrx", "s s s v", &archive::cmd::_merge_vrx},
    {39, "_open_vrx_multi", "e s s ?s", &archive::cmd::_open_vrx_multi},
    {40, "_close_vrx_multi", "e", &archive::cmd::_close_vrx_multi},
    {41, "CopyVRX2FileMeter", "s s e e e e e e e e e v", &archive::cmd::CopyVRX2FileMeter},
    {42, "_copy_file_file", "s s", &archive::cmd::_copy_file_file},
};

constexpr SubCommandInfo kCddaAviLibrary[] = {
    {0, "_read_cdda_table", "v", &sound::cmd::_read_cdda_table},
    {1, "_get_cdda_track_count", "v", &sound::cmd::_get_cdda_track_count},
    {2, "_get_cdda_track", "v v e", &sound::cmd::_get_cdda_track},
    {3, "_play_movie", "v s e e e e e e e e", &sound::cmd::_play_movie},
    {4, "_test_movie", "v s e e", &sound::cmd::_test_movie},
    {5, "_close_movie", "", &sound::cmd::_close_movie},
    {6, "_wait_movie_end", "", &sound::cmd::_wait_movie_end},
    {7, "_get_movie_playing", "v", &sound::cmd::_get_movie_playing},
    {8, "_get_mci_error_text", "e e e e", &sound::cmd::_get_mci_error_text},
    {9, "_cd_drive_box", "v v e", &sys::cmd::_cd_drive_box},
    {10, "_get_cd_drive", "v", &sound::cmd::_get_cd_drive},
    {11, "_set_cd_drive", "e", &sound::cmd::_set_cd_drive},
    {12, "_find_cd_drive", "v", &sound::cmd::_find_cd_drive},
    {13, "_media_end", "", &sound::cmd::_media_end},
    {14, "_media_init", "v", &sound::cmd::_media_init},
    {15, "_get_media_ready", "v", &sound::cmd::_get_media_ready},
    {16, "_play_media", "v s e e e e e e e", &sound::cmd::_play_media},
    {17, "_stop_media", "", &sound::cmd::_stop_media},
    {18, "_wait_media_end", "", &sound::cmd::_wait_media_end},
    {19, "_get_media_playing", "v", &sound::cmd::_get_media_playing},
    {20, "_wait_media", "", &sound::cmd::_wait_media},
};

constexpr SubCommandInfo kSystemMouseLibrary[] = {
    {0, "_cursor_show", "", &sys::cmd::_cursor_show},
    {1, "_cursor_hide", "", &sys::cmd::_cursor_hide},
    {2, "_window_to_front", "", &sys::cmd::_window_to_front},
    {3, "_set_activation_handling", "e", &sys::cmd::_set_activation_handling},
    {4, "_set_active", "e", &sys::cmd::_set_active},
    {5, "_menu_sub", "e e", &sys::cmd::_menu_sub},
    {6, "_get_sys_color", "v e", &sys::cmd::_get_sys_color},
    {7, "_menu_insert", "e e e e e", &sys::cmd::_menu_insert},
    {8, "_mutex_exists", "v s", &sys::cmd::_mutex_exists},
    {9, "_mutex_own", "v s", &sys::cmd::_mutex_own},
    {10, "_run_at_exit", "s s", &sys::cmd::_run_at_exit},
    {11, "_key_down", "v *e", &sys::cmd::_key_down},
    {12, "_key_down_in_window", "v *e", &sys::cmd::_key_down_in_window},
    {13, "_disk_free", "s v v e", &sys::cmd::_disk_free},
    {14, "_menu_popup", "e e e e", &sys::cmd::_menu_popup},
    {15, "_menu_destroy", "e", &sys::cmd::_menu_destroy},
    {16, "_config_clear", "", &sys::cmd::_config_clear},
    {17, "_config_open", "e v", &sys::cmd::_config_open},
    {18, "_config_set_var", "e e v", &sys::cmd::_config_set_var},
    {19, "_config_set_param", "e e e", &sys::cmd::_config_set_param},
    {20, "_config_set_count", "e e e", &sys::cmd::_config_set_count},
    {21, "set_configoption_string", "e s", &sys::cmd::set_configoption_string},
    {22, "_set_click_complete", "e", &text::cmd::_set_click_complete},
    {23, "_set_click_lockout", "e", &text::cmd::_set_click_lockout},
    {24, "_config_set_cd_flag", "e", &sys::cmd::_config_set_cd_flag},
};

constexpr SubCommandInfo kWheelLibrary[] = {
    {0, "_wheel_install", "", &frame::cmd::_wheel_install},
    {1, "_wheel_disable", "", &frame::cmd::_wheel_disable},
    {2, "_wheel_get_installed", "v", &frame::cmd::_wheel_get_installed},
    {3, "_wheel_enable", "", &frame::cmd::_wheel_enable},
    {4, "_wheel_disable_if_installed", "", &frame::cmd::_wheel_disable_if_installed},
    {5, "_wheel_get_enabled", "v", &frame::cmd::_wheel_get_enabled},
    {6, "_wheel_clear_up", "", &frame::cmd::_wheel_clear_up},
    {7, "_wheel_clear_down", "", &frame::cmd::_wheel_clear_down},
    {8, "_wheel_set_up", "e e e e", &frame::cmd::_wheel_set_up},
    {9, "_wheel_set_down", "e e e e", &frame::cmd::_wheel_set_down},
    {10, "_input_hooks", "e", &frame::cmd::_input_hooks},
};

constexpr SubCommandInfo kMesLibrary[] = {
    {0, "_mes_flush", "e s", &text::cmd::_mes_flush},
    {1, "_set_antialias", "e e", &text::cmd::_set_antialias},
    {2, "_get_antialias", "v e", &text::cmd::_get_antialias},
    {3, "_set_sub_font", "e e", &text::cmd::_set_sub_font},
    {4, "_sub_text", "e e e e v v s", &text::cmd::_sub_text},
    {5, "_sub_text_hidden", "e e e e v v s", &text::cmd::_sub_text_hidden},
    {6, "_wait_any_key", "", &text::cmd::_wait_any_key},
    {7, "_wait_movie", "", &sound::cmd::_wait_movie},
    {8, "_set_font_face", "e", &text::cmd::_set_font_face},
    {9, "_enum_fonts", "", &text::cmd::_enum_fonts},
    {10, "_find_font", "v e", &text::cmd::_find_font},
    {11, "_get_font_name", "v e e", &text::cmd::_get_font_name},
    {12, "_set_font_by_name", "e e s", &text::cmd::_set_font_by_name},
    {13, "_set_font_face_by_name", "s", &text::cmd::_set_font_face_by_name},
};

constexpr SubCommandInfo kExtend00[] = {
    {0, "", "", &graphics::cmd::extend00_0},
    {1, "", "e e e", &graphics::cmd::extend00_1},
    {2, "", "e e e e e", &graphics::cmd::extend00_2},
};

constexpr SubCommandInfo kExtend01[] = {
    {0, "", "e", &graphics::cmd::extend01_0},
    {1, "", "", &graphics::cmd::extend01_1},
    {2, "", "e", &graphics::cmd::extend01_2},
    {3, "", "v", &graphics::cmd::extend01_3},
    {4, "", "e", &graphics::cmd::extend01_4},
    {5, "", "e", &graphics::cmd::extend01_5},
    {6, "", "e", &graphics::cmd::extend01_6},
    {7, "", "e", &graphics::cmd::extend01_7},
    {8, "", "v", &graphics::cmd::extend01_8},
    {9, "", "v", &graphics::cmd::extend01_9},
    {10, "", "v", &graphics::cmd::extend01_10},
    {11, "", "v", &graphics::cmd::extend01_11},
    {12, "", "e", &graphics::cmd::extend01_12},
    {13, "", "", &graphics::cmd::extend01_13},
    {14, "", "v", &graphics::cmd::extend01_14},
    {15, "", "e", &graphics::cmd::extend01_15},
    {16, "", "e", &graphics::cmd::extend01_16},
    {17, "", "e", &graphics::cmd::extend01_17},
    {18, "", "v", &graphics::cmd::extend01_18},
    {19, "", "v", &graphics::cmd::extend01_19},
    {20, "", "v", &graphics::cmd::extend01_20},
    {21, "", "v", &graphics::cmd::extend01_21},
    {22, "", "", &graphics::cmd::extend01_22},
    {23, "", "v", &graphics::cmd::extend01_23},
    {24, "", "e", &graphics::cmd::extend01_24},
    {25, "", "e", &graphics::cmd::extend01_25},
    {26, "", "v", &graphics::cmd::extend01_26},
};

constexpr SubCommandInfo kVarSearch[] = {
    {0, "", "v e v e", &cmd::_var_search_nth},
    {1, "", "e v v e", &cmd::_var_search_pairs},
};

constexpr SubLibrary kSubLibraries[] = {
    {0x0D0, "picture saving", "save grph:未定義命令です", true, 1, kSaveGrph},
    {0x0D1, "copy library", "", true, 49, kCopyLibrary},
    {0x0E0, "icon library", "icon lib:未定義命令です", false, 28, kIconLibrary},
    {0x0E1, "mixer library", "mixer lib:未定義命令です", false, 62, kMixerLibrary},
    {0x0E2, "system status library", "system status lib:未定義命令です", false, 25, kSystemStatusLibrary},
    {0x0E3, "file/time library", "file/time lib:未定義命令です", false, 43, kFileTimeLibrary},
    {0x0E4, "cdda/avi library", "cdda/avi lib:未定義命令です", false, 21, kCddaAviLibrary},
    {0x0E5, "system/mouse library", "system/mouse lib:未定義命令です", false, 25, kSystemMouseLibrary},
    {0x0E6, "wheel library", "system/mouse lib:未定義命令です", false, 11, kWheelLibrary},
    {0x0E7, "mes library", "mes lib:未定義命令です", false, 14, kMesLibrary},
    {0x300, "extend00", "未定義命令です extend00", false, 3, kExtend00},
    {0x301, "extend01", "未定義命令です extend01", false, 27, kExtend01},
    {0x302, "_var_search", "未定義命令です", false, 2, kVarSearch},
};

constexpr bool SortedByOpcode(std::span<const CommandInfo> rows) {
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i - 1].opcode >= rows[i].opcode) return false;
  }
  return true;
}

constexpr bool RowsInCommandSpace(std::span<const CommandInfo> rows) {
  for (const CommandInfo& row : rows) {
    if (row.opcode >= 0x1000) return false;
  }
  return true;
}

constexpr bool IsUndefinedSlot(std::uint16_t opcode) {
  for (std::uint16_t slot : kUndefinedSlots) {
    if (slot == opcode) return true;
  }
  return opcode >= kExtUndefinedFirst && opcode <= kExtUndefinedLast;
}

constexpr bool NoRowInUndefinedSlot(std::span<const CommandInfo> rows) {
  for (const CommandInfo& row : rows) {
    if (IsUndefinedSlot(row.opcode)) return false;
  }
  return true;
}

constexpr bool AllSignaturesValid(std::span<const CommandInfo> rows,
                                  std::span<const SubLibrary> libraries) {
  for (const CommandInfo& row : rows) {
    if (!ValidOperands(row.operands)) return false;
  }
  for (const SubLibrary& library : libraries) {
    for (const SubCommandInfo& member : library.members) {
      if (member.operands == "#" || !ValidOperands(member.operands)) return false;
    }
  }
  return true;
}

constexpr const CommandInfo* RowOf(std::span<const CommandInfo> rows, std::uint16_t opcode) {
  for (const CommandInfo& row : rows) {
    if (row.opcode == opcode) return &row;
  }
  return nullptr;
}

// Members sorted by number, inside 0 .. count - 1, the last one at count - 1; each library
// sits on a "#" row, and every "#" row has its library.
constexpr bool LibrariesConsistent(std::span<const CommandInfo> rows,
                                   std::span<const SubLibrary> libraries) {
  std::size_t dispatchers = 0;
  for (const CommandInfo& row : rows) {
    if (row.operands == "#") ++dispatchers;
  }
  if (dispatchers != libraries.size()) return false;
  for (const SubLibrary& library : libraries) {
    const CommandInfo* row = RowOf(rows, library.opcode);
    if (row == nullptr || row->operands != "#") return false;
    if (library.members.empty() || library.members.back().number != library.count - 1) {
      return false;
    }
    for (std::size_t i = 0; i < library.members.size(); ++i) {
      if (library.members[i].number < 0) return false;
      if (i > 0 && library.members[i - 1].number >= library.members[i].number) return false;
    }
  }
  return true;
}

static_assert(std::size(kCommands) == 557 - std::size(kUndefinedSlots) -
                                          (kExtUndefinedLast - kExtUndefinedFirst + 1),
              "557 stored slots minus 33 stored with an undefined handler");
static_assert(SortedByOpcode(kCommands), "rows sorted by opcode, no opcode twice");
static_assert(RowsInCommandSpace(kCommands));
static_assert(NoRowInUndefinedSlot(kCommands));
static_assert(AllSignaturesValid(kCommands, kSubLibraries));
static_assert(LibrariesConsistent(kCommands, kSubLibraries));

// A sub-library opcode runs the common dispatcher over its library's record.
template <std::size_t I>
Flow DispatchLibrary() {
  return DispatchSub(kSubLibraries[I]);
}

template <std::size_t... I>
constexpr std::array<Handler, sizeof...(I)> LibraryDispatchers(std::index_sequence<I...>) {
  return {&DispatchLibrary<I>...};
}

constexpr auto kLibraryDispatchers =
    LibraryDispatchers(std::make_index_sequence<std::size(kSubLibraries)>());

using Table = std::array<Handler, 0x1000>;

constexpr Table BuildTable() {
  Table table{};
  for (Handler& h : table) h = &UndefinedCommand;
  for (std::uint16_t op = kExtUndefinedFirst; op <= kExtUndefinedLast; ++op) table[op] = &ExtUndefinedCommand;
  for (const CommandInfo& c : kCommands) {
    if (c.fn) table[c.opcode] = c.fn;
  }
  for (std::size_t i = 0; i < std::size(kSubLibraries); ++i) {
    table[kSubLibraries[i].opcode] = kLibraryDispatchers[i];
  }
  return table;
}

// Constant-initialised in optimised builds; the sanitizer build computes it at start-up.
const Table kCommandTable = BuildTable();

// Unknown-number messages converted to Shift-JIS once, by library.
const std::string& UnknownMessage(const SubLibrary& library) {
  static std::unordered_map<std::uint16_t, std::string> converted;
  auto it = converted.find(library.opcode);
  if (it == converted.end()) {
    it = converted.emplace(library.opcode, platform::Utf8ToSjis(library.unknown_message)).first;
  }
  return it->second;
}

}  // namespace

std::span<const CommandInfo> Commands() { return kCommands; }
std::span<const SubLibrary> SubLibraries() { return kSubLibraries; }

const CommandInfo* FindCommand(std::uint16_t opcode) {
  auto it = std::lower_bound(std::begin(kCommands), std::end(kCommands), opcode,
                             [](const CommandInfo& c, std::uint16_t op) { return c.opcode < op; });
  return (it != std::end(kCommands) && it->opcode == opcode) ? &*it : nullptr;
}

const CommandInfo* FindCommandByName(std::string_view name) {
  for (const CommandInfo& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

const SubLibrary* FindSubLibrary(std::uint16_t opcode) {
  for (const SubLibrary& l : kSubLibraries) {
    if (l.opcode == opcode) return &l;
  }
  return nullptr;
}

Handler CommandHandler(std::uint16_t opcode) { return kCommandTable[opcode & 0xFFF]; }

Flow DispatchSub(const SubLibrary& library) {
  const std::uint32_t end = InstructionEnd();
  const std::int32_t number = library.wide_number
                                  ? static_cast<std::int32_t>(ReadInlineDword())
                                  : static_cast<std::int8_t>(ReadInlineByte());
  Handler fn = nullptr;
  if (number >= 0 && number < library.count) {
    for (const SubCommandInfo& m : library.members) {
      if (m.number == number) fn = m.fn;
    }
  }
  if (!fn) {
    if (!library.unknown_message.empty()) {
      base::ErrorBox(UnknownMessage(library), platform::box::kIconExclamation);
    }
    SetIp(end);
    return Flow::Continue;
  }
  return fn();
}

}  // namespace script
