// Core commands that answer queries about the clock, the pointer and keys, the disks and the
// running image, switch fast mode, set the drag tolerance, and search variables.
#pragma once

#include <string>
#include <string_view>

#include "script/machine.h"

namespace script {

// Handler of opcodes 0x303-0x31F: reports "未定義命令です" without a number and skips the
// instruction by its length.
Flow ExtUndefinedCommand();

// Drive queries. Drive-letter paths map to one host folder, which stands for drive C:; no
// other drive exists. Returns that folder (UTF-8).
std::string DriveRootFolder();
// The drive letter ('A'-'Z') a script path refers to: its "X:" prefix, or C: (the current
// drive) for a path without one; 0 for a network path.
char DriveOfPath(std::string_view sjis_path);

namespace cmd {
Flow _set_drag_tolerance();
Flow _get_clock();
Flow _get_cursor_pos();
Flow _get_key_state();
Flow _get_disk_space();
Flow _get_drive_type();
Flow _get_logical_drives();
Flow _fast_mode_off();
Flow _fast_mode_on();
Flow _read_image_table();
Flow _get_position();
// _var_search (0x302) sub-commands 0 and 1; the catalogue's dispatcher reads the number
Flow _var_search_nth();
Flow _var_search_pairs();
}  // namespace cmd

}  // namespace script
