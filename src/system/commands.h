// The system module's script commands: the system status library (0x0E2), the system/mouse
// library (0x0E5), and the registry, profile, shell and uninstall commands. Library members
// run after the dispatcher has read the sub-command number.
#pragma once

#include "script/machine.h"

namespace sys::cmd {

// --- system status library (0x0E2) ---
script::Flow _get_switch();           // 0   var, n
script::Flow _set_switch();           // 1   n, value
script::Flow _get_title();            // 2   string number
script::Flow _get_install_dir();      // 3   string number
script::Flow _get_disc_dir();         // 4   string number
script::Flow _get_exe_name();         // 5   string number
script::Flow _get_exe_path();         // 6   string number
script::Flow _get_fast_mode();        // 7   var
script::Flow _add_slice_credit();     // 8   value
script::Flow _get_slice_credit();     // 9   var
script::Flow _get_active();           // 10  var
script::Flow _get_os_version();       // 11  var ×4
script::Flow _get_os_csd();           // 12  string number, byte offset
script::Flow _uninstall_copy();       // 16
script::Flow _save_script_pos();      // 23  var
script::Flow _restore_script_pos();   // 24  var

// --- system/mouse library (0x0E5) ---
script::Flow _cursor_show();              // 0
script::Flow _cursor_hide();              // 1
script::Flow _window_to_front();          // 2
script::Flow _set_activation_handling();  // 3   value
script::Flow _set_active();               // 4   value
script::Flow _get_sys_color();            // 6   var, index
script::Flow _mutex_exists();             // 8   var, name
script::Flow _mutex_own();                // 9   var, name
script::Flow _run_at_exit();              // 10  command line, folder
script::Flow _key_down();                 // 11  var, key…
script::Flow _key_down_in_window();       // 12  var, key…
script::Flow _disk_free();                // 13  path, var low, var high, divisor

// --- registry, profile, shell and uninstall ---
script::Flow _reg_write_bin();     // 0x035  var, count, path
script::Flow _reg_write_dword();   // 0x036  path, var
script::Flow _reg_write_string();  // 0x037  path, text
script::Flow _reg_read();          // 0x038  var, path
script::Flow _reg_exists();        // 0x039  var, path
script::Flow _reg_delete();        // 0x03A  path
script::Flow _run_program();       // 0x03B  command line, folder
script::Flow _uninstall_batch();   // 0x047
script::Flow _progman();           // 0x04A  command
script::Flow _write_profile();     // 0x0C7  section, key, value
script::Flow _system_param();      // 0x0C8  action, number, text, flags
script::Flow _special_folder();    // 0x0DB  string number, byte offset, folder id
script::Flow _shortcut();          // 0x0DC  target, link file
script::Flow _shell_execute();     // 0x0DD  operation, file, show

// --- windows ---
script::Flow _find_window();       // 0x05A  var, class, title
script::Flow _show_window();       // 0x05B  w, command
script::Flow _activate_window();   // 0x06F  w
script::Flow _swap_pictures();     // 0x097  a, b

}  // namespace sys::cmd
