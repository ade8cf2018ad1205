// The text command handlers (fonts and glyphs, message display, choices); the catalogue's
// rows point at them.
#pragma once

#include "script/machine.h"

namespace text::cmd {

// fonts and glyphs
script::Flow _set_font();                    // 0x0AE
script::Flow _set_user_chars();              // 0x064
script::Flow _set_def_moji();                // 0x0D1 48
script::Flow create_backup_kanji_window();   // 0x0E0 21
script::Flow _set_backup_kanji();            // 0x0E0 22
script::Flow _put_backup_kanji();            // 0x0E0 23
script::Flow _put_backup_kanji_hidden();     // 0x0E0 24
script::Flow _clear_backup_kanji();          // 0x0E0 25
script::Flow _set_antialias();               // 0x0E7 1
script::Flow _get_antialias();               // 0x0E7 2
script::Flow _set_sub_font();                // 0x0E7 3
script::Flow _sub_text();                    // 0x0E7 4
script::Flow _sub_text_hidden();             // 0x0E7 5
script::Flow _set_font_face();               // 0x0E7 8
script::Flow _enum_fonts();                  // 0x0E7 9
script::Flow _find_font();                   // 0x0E7 10
script::Flow _get_font_name();               // 0x0E7 11
script::Flow _set_font_by_name();            // 0x0E7 12
script::Flow _set_font_face_by_name();       // 0x0E7 13

}  // namespace text::cmd
