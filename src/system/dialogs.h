// The script-invoked dialogs and the script-bound settings dialog (system/dialogs.cpp).
#pragma once

#include "script/machine.h"

namespace sys {

// Clears the settings dialog's bindings and option texts (tests).
void ResetDialogs();

namespace cmd {
script::Flow _message_box();        // 0x033  var, flags, text
script::Flow _version_box();        // 0x04B
script::Flow _dir_input();          // 0x04C  var, s, o, max, title, prompt
script::Flow _text_input();         // 0x04D  var, s, o, max, title, prompt, OK, Cancel (raw)
// system status library (0x0E2)
script::Flow _dir_input_ex();       // 13
script::Flow _text_input_ex();      // 14
script::Flow _choice_box();         // 17
script::Flow _choice_box_ex();      // 18
script::Flow _default_input();      // 19
script::Flow _default_input_ex();   // 20
script::Flow _check_box();          // 21
script::Flow _check_box_ex();       // 22
// cdda/avi library (0x0E4)
script::Flow _cd_drive_box();       // 9   var, var, initial drive
// system/mouse library (0x0E5)
script::Flow _config_clear();             // 16
script::Flow _config_open();              // 17  page mask, var
script::Flow _config_set_var();           // 18  page, item, var
script::Flow _config_set_param();         // 19  page, item, value
script::Flow _config_set_count();         // 20  page, item, value
script::Flow set_configoption_string();   // 21  n, text
script::Flow _config_set_cd_flag();       // 24  value
}  // namespace cmd

}  // namespace sys
