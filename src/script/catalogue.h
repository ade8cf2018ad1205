// The command catalogue: every filled opcode and every sub-library member, written once.
// The dispatch table, the assembler, the disassembler and the debug views are derived from it.
//
// Operand letters (space separated, in the order the handler reads them):
//   e   value expression (EvalValue)         v   variable-index expression (EvalVarIndex)
//   d   inline dword                         b   inline byte
//   s   inline string                        l   label: inline dword, offset in the image
//   ?x  optional trailing operand x (present only when bytes are left in the instruction)
//   *x  operand x repeated up to the instruction's end
// A signature may carry further letters defined next to the rows that use them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "script/machine.h"

namespace script {

struct CommandInfo {
  std::uint16_t opcode;
  std::string_view name;
  std::string_view operands;
  Handler fn;   // nullptr: not written yet; the slot keeps UndefinedCommand
};

struct SubCommandInfo {
  std::int32_t number;
  std::string_view name;
  std::string_view operands;
  Handler fn;   // nullptr: not written yet; the dispatcher reports it like an unknown number
};

struct SubLibrary {
  std::uint16_t opcode;
  std::string_view label;            // the library's name ("file/time lib")
  std::string_view unknown_message;  // Shift-JIS text for a number outside the library
  bool wide_number;                  // sub-command number is an inline dword, not a byte
  std::int32_t count;                // numbers 0 .. count - 1 exist
  std::span<const SubCommandInfo> members;
};

std::span<const CommandInfo> Commands();
std::span<const SubLibrary> SubLibraries();
const CommandInfo* FindCommand(std::uint16_t opcode);
const CommandInfo* FindCommandByName(std::string_view name);
const SubLibrary* FindSubLibrary(std::uint16_t opcode);

// The 4096-slot dispatch table.
Handler CommandHandler(std::uint16_t opcode);

// The common sub-library dispatcher: remembers the instruction's end, steps over the head,
// reads the sub-command number, and calls it; an unknown number shows the library's message,
// and execution continues at the instruction's end.
Flow DispatchSub(const SubLibrary& library);

}  // namespace script
