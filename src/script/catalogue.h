// The command catalogue: every filled opcode and every sub-library member, written once.
// The dispatch table, the assembler, the disassembler and the debug views are derived from it.
//
// Operand letters (space separated, in the order the handler reads them):
//   e   value expression (EvalValue)
//   v   variable-index expression (EvalVarIndex): result variables, [status] variables
//   d   inline dword
//   b   inline byte
//   s   inline string, NUL-terminated; text that the handler expands and raw text that it uses
//       as it stands are the same bytes, so both are s
//   l   label: inline dword holding an offset in the image (jump targets, the string offsets
//       of _on_gosub_text, the table offset of _read_image_table)
//   D   run-time dword: an area the machine fills while running (back-jumps, loop areas,
//       switch value); the compiler only reserves it, the assembler writes 0
//   B   run-time byte, likewise (the switch state, 0 = no switch running)
//   a   call argument of _frame_end: a tag byte, then an expression read as a value (tag 0)
//       or as a variable index (tag 1)
//   F   a whole embedded _frame_end instruction: its own head (opcode 0x0E9, its length) and
//       its operands; the outer instruction's length covers it
//   #   sub-library dispatcher: the sub-command number (inline byte, or inline dword for a
//       wide library), then the operands of that member's row
//   ?x  optional trailing operand x (present only when bytes are left in the instruction);
//       only optional operands may follow it, each present only if the one before is
//   *x  operand x repeated up to the instruction's end; nothing follows it
//   (x y ...)  a group of plain letters after ? or *: present or repeated as a whole
// F and # stand alone as the whole signature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "script/machine.h"

namespace script {

constexpr bool IsOperandLetter(char c) {
  return c == 'e' || c == 'v' || c == 'd' || c == 'b' || c == 's' || c == 'l' || c == 'D' ||
         c == 'B' || c == 'a';
}

// True when `sig` is a well-formed signature in the letters above.
constexpr bool ValidOperands(std::string_view sig) {
  if (sig == "#" || sig == "F") return true;
  bool optional_seen = false;
  bool repeat_seen = false;
  std::size_t i = 0;
  while (i < sig.size()) {
    if (repeat_seen) return false;
    char mod = 0;
    if (sig[i] == '?' || sig[i] == '*') mod = sig[i++];
    if (i >= sig.size()) return false;
    if (sig[i] == '(') {
      if (mod == 0) return false;
      ++i;
      int letters = 0;
      for (;;) {
        if (i >= sig.size() || !IsOperandLetter(sig[i])) return false;
        ++letters;
        ++i;
        if (i < sig.size() && sig[i] == ')') break;
        if (i >= sig.size() || sig[i] != ' ') return false;
        ++i;
      }
      ++i;
      if (letters < 2) return false;
    } else {
      if (!IsOperandLetter(sig[i])) return false;
      ++i;
    }
    if (mod == '?') {
      optional_seen = true;
    } else if (mod == '*') {
      repeat_seen = true;
    } else if (optional_seen) {
      return false;
    }
    if (mod == '*' && optional_seen) return false;
    if (i < sig.size()) {
      if (sig[i] != ' ' || i + 1 == sig.size()) return false;
      ++i;
    }
  }
  return true;
}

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
  std::string_view label;            // the library's name ("file/time library")
  std::string_view unknown_message;  // for a number outside the library (UTF-8 source text,
                                     // shown in Shift-JIS); empty: nothing is shown
  bool wide_number;                  // sub-command number is an inline dword, not a byte
  std::int32_t count;                // numbers 0 .. count - 1 exist
  std::span<const SubCommandInfo> members;
};

// Slots inside the filled ranges that keep UndefinedCommand on purpose.
inline constexpr std::uint16_t kUndefinedSlots[] = {0x026, 0x04E, 0x090, 0x0A7};
// 0x303-0x31F hold the extension library's own undefined handler (its message carries no
// number). They are stored slots but have no rows.
inline constexpr std::uint16_t kExtUndefinedFirst = 0x303;
inline constexpr std::uint16_t kExtUndefinedLast = 0x31F;

std::span<const CommandInfo> Commands();
std::span<const SubLibrary> SubLibraries();
const CommandInfo* FindCommand(std::uint16_t opcode);
const CommandInfo* FindCommandByName(std::string_view name);
const SubLibrary* FindSubLibrary(std::uint16_t opcode);

// The 4096-slot dispatch table.
Handler CommandHandler(std::uint16_t opcode);

// The common sub-library dispatcher: reads the sub-command number behind the head and calls
// the member, which reads its own operands from there; an unknown number shows the library's
// message, and execution continues at the instruction's end.
Flow DispatchSub(const SubLibrary& library);

}  // namespace script
