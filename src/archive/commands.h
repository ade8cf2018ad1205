// The archive module's script commands: existence tests, variable files, archive slots.
#pragma once

#include <cstdint>
#include <span>

#include "script/machine.h"

namespace archive::cmd {

// VariableMemory from entry `first` to its end, as bytes (empty outside it): what the file
// commands read into and write from.
std::span<std::uint8_t> VariableBytes(std::int64_t first);

script::Flow _exist();        // 0x02D  var, name
script::Flow _write_vars();   // 0x02E  var, count, name, [status]
script::Flow _read_vars();    // 0x02F  var, name
script::Flow _save_vars();    // 0x030  name, [status]
script::Flow _load_vars();    // 0x031  name
script::Flow SetGame2();      // 0x086
script::Flow _save_game2();   // 0x087  name, [status]
script::Flow _open_vrx();     // 0x048  data, list, [tag]
script::Flow _close_vrx();    // 0x049

// Members of the file/time library (0x0E3); the dispatcher has read the sub-command number.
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
