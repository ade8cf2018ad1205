// Structured control flow and jumps: if/elseif/else, while, do/loop, for, switch/case,
// break, goto and its computed forms, numbered labels.
#pragma once

#include <cstdint>

#include "script/machine.h"

namespace script {

// Reads entry n of the table of dwords that starts at the instruction pointer and ends with
// the instruction (the jump tables of _on_goto, _on_gosub, _on_gosub_text). False, with a
// fault, for an entry outside the table.
bool ReadTableEntry(std::int32_t n, std::uint32_t& out);

}  // namespace script

namespace script::cmd {

Flow _goto();          // 0x21A  target (label)
Flow _switch();        // 0x21D  value
Flow _endswitch();     // 0x21E  switch area
Flow _case();          // 0x21F  value; also 0x220 _default
Flow _break();         // 0x221
Flow _while();         // 0x222, 0x223  condition
Flow _endwhile();      // 0x224  back-jump area
Flow _do();            // 0x225
Flow _loop();          // 0x226, 0x227  back-jump area, condition
Flow _if();            // 0x228, 0x229  condition
Flow _else();          // 0x22A; also 0x22B, 0x22C _elseif (condition)
Flow _endif();         // 0x22D
Flow _for();           // 0x22E  variable, start, end, step
Flow _endfor();        // 0x22F  loop area
Flow _goto_value();    // 0x240  target offset (expression)
Flow _on_goto();       // 0x242  selector, table of targets
Flow _label();         // 0x245  number
Flow _find_label();    // 0x246  result variable, number
Flow _goto_if();       // 0x24E  target, condition
Flow _goto_unless();   // 0x24F  target, condition

}  // namespace script::cmd
