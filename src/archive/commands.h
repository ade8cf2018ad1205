// The archive module's script commands: existence tests, variable files, archive slots.
#pragma once

#include "script/machine.h"

namespace archive::cmd {

script::Flow _exist();        // 0x02D  var, name
script::Flow _write_vars();   // 0x02E  var, count, name, [status]
script::Flow _read_vars();    // 0x02F  var, name
script::Flow _open_vrx();     // 0x048  data, list, [tag]
script::Flow _close_vrx();    // 0x049

// Members of the file/time library (0x0E3); the dispatcher has read the sub-command number.
script::Flow _exist_vrx();        // 13  var, name
script::Flow _exist_file();       // 14  var, name
script::Flow _open_vrx_exe();     // 19
script::Flow _get_vrx_offset();   // 32  var, name
script::Flow _get_vrx_size();     // 33  var, name
script::Flow _merge_vrx();        // 38  first, second, output, var
script::Flow _open_vrx_multi();   // 39  slot, data, list, [tag]
script::Flow _close_vrx_multi();  // 40  slot

}  // namespace archive::cmd
