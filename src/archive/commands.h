// The archive module's script commands: existence tests, variable files, archive slots.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "script/machine.h"

namespace archive {

// Copies a plain file (names as given, no search, no archive), whole or not at all;
// `keep_times` gives the copy the source's access and write times.
bool CopyPlainFile(std::string_view sjis_source, std::string_view sjis_destination, bool keep_times);
// Closes the find enumeration and frees the loaded text (clean-up and tests).
void ResetFileCommands();

}  // namespace archive

namespace archive::cmd {

// VariableMemory from entry `first` to its end, as bytes (empty outside it): what the file
// commands read into and write from.
std::span<std::uint8_t> VariableBytes(std::int64_t first);

script::Flow _exist();        // 0x02D  var, name
script::Flow _write_vars();   // 0x02E  var, count, name, [status]
script::Flow _read_vars();    // 0x02F  var, name
script::Flow _save_vars();    // 0x030  name, [status]
script::Flow _load_vars();    // 0x031  name
script::Flow _get_local_time();   // 0x032  8 x var
script::Flow _get_windows_dir();  // 0x03D  s, o, size
script::Flow _get_system_dir();   // 0x03E  s, o, size
script::Flow _get_current_dir();  // 0x03F  s, o, size
script::Flow _get_exe_dir();      // 0x040  s, o
script::Flow _set_current_dir();  // 0x041  name
script::Flow _make_dir();         // 0x042  name
script::Flow _remove_dir();       // 0x043  name, [status]
script::Flow _find_file();        // 0x044  var, pattern
script::Flow _copy_file();        // 0x045  source, destination, [status]
script::Flow _delete_file();      // 0x046  name
script::Flow SetGame2();      // 0x086
script::Flow _save_game2();   // 0x087  name, [status]
script::Flow _open_vrx();     // 0x048  data, list, [tag]
script::Flow _close_vrx();    // 0x049

// Members of the file/time library (0x0E3); the dispatcher has read the sub-command number.
script::Flow _read_file_part();          // 0   var, offset, limit, name
script::Flow _get_file_time();           // 1   8 x var, name
script::Flow _set_file_time();           // 2   8 values, name
script::Flow _find_first();              // 3   var, pattern
script::Flow _find_next();               // 4   var
script::Flow _find_close();              // 5
script::Flow _find_get_attr();           // 6   var
script::Flow _find_get_creation_time();  // 7   8 x var
script::Flow _find_get_access_time();    // 8   8 x var
script::Flow _find_get_write_time();     // 9   8 x var
script::Flow _find_get_size();           // 10  var low, var high
script::Flow _find_get_name();           // 11, 12  s, o
script::Flow _get_file_time_vrx();       // 15  8 x var, name
script::Flow _get_file_time_file();      // 16  8 x var, name
script::Flow _text_load();               // 20  name
script::Flow _text_free();               // 21
script::Flow _text_get_count();          // 22  var
script::Flow _text_get_line();           // 23  s, o, index
script::Flow _to_full_width();           // 24  s, o, source s, source o
script::Flow _get_short_path();          // 25  s, o, destination s, o, size
script::Flow _get_short_path_self();     // 26  s, o, size
script::Flow _rename_file();             // 27  var, old name, new name
script::Flow _copy_file_file();          // 42  source, destination
script::Flow _exist_vrx();        // 13  var, name
script::Flow _exist_file();       // 14  var, name
script::Flow _open_vrx_exe();     // 19
script::Flow _get_vrx_offset();   // 32  var, name
script::Flow _get_vrx_size();     // 33  var, name
script::Flow _save_vars_ex();     // 28  name, compress, [status]
script::Flow _save_game2_ex();    // 29  name, compress, [status]
script::Flow _load_vars_ex();     // 30  name
script::Flow _load_data_ex();     // 31  var, offset, limit, name
script::Flow SetGame3();          // 34  slot
script::Flow _restore_game3();    // 35  slot
script::Flow _save_game3();       // 36  slot, name, [status]
script::Flow _save_game3_ex();    // 37  slot, name, compress, [status]
script::Flow _merge_vrx();        // 38  first, second, output, var
script::Flow _open_vrx_multi();   // 39  slot, data, list, [tag]
script::Flow _close_vrx_multi();  // 40  slot

}  // namespace archive::cmd
