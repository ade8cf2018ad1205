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

#include <array>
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
constexpr bool IsAreaLetter(char c) { return c == 'D' || c == 'B'; }

// A signature parsed into places, each one letter or the letters of a group. Used at compile
// time by the catalogue's checks and at run time by the assembler and the disassembler.
enum class Repeat : std::uint8_t { Once, Optional, Many };

struct OperandLetters {  // the letters of one place, in order
  std::array<char, 8> chars{};
  std::size_t count = 0;
  constexpr const char* begin() const { return chars.data(); }
  constexpr const char* end() const { return chars.data() + count; }
  constexpr std::size_t size() const { return count; }
  constexpr char operator[](std::size_t i) const { return chars[i]; }
  constexpr operator std::string_view() const { return {chars.data(), count}; }
};

struct OperandPlace {
  OperandLetters letters;
  Repeat repeat = Repeat::Once;
};

struct OperandPlaces {
  std::array<OperandPlace, 32> items{};
  std::size_t count = 0;
  constexpr const OperandPlace* begin() const { return items.data(); }
  constexpr const OperandPlace* end() const { return items.data() + count; }
  constexpr std::size_t size() const { return count; }
};

struct Signature {
  bool valid = true;        // false: not a well-formed signature in the letters above
  bool dispatcher = false;  // "#"
  bool embedded = false;    // "F"
  OperandPlaces places;
  int fixed_letters = 0;    // letters of the Once places
  bool has_areas = false;   // some place holds a run-time area (D or B)
};

constexpr Signature ParseSignature(std::string_view sig) {
  Signature out;
  if (sig == "#") {
    out.dispatcher = true;
    return out;
  }
  if (sig == "F") {
    out.embedded = true;
    return out;
  }
  bool optional_seen = false;
  bool repeat_seen = false;
  std::size_t i = 0;
  auto fail = [&out]() {
    out.valid = false;
    return out;
  };
  while (i < sig.size()) {
    if (repeat_seen || out.places.count == out.places.items.size()) return fail();
    OperandPlace& place = out.places.items[out.places.count++];
    OperandLetters& letters = place.letters;
    if (sig[i] == '?' || sig[i] == '*') place.repeat = sig[i++] == '?' ? Repeat::Optional : Repeat::Many;
    if (i >= sig.size()) return fail();
    if (sig[i] == '(') {
      if (place.repeat == Repeat::Once) return fail();
      ++i;
      for (;;) {
        if (i >= sig.size() || !IsOperandLetter(sig[i]) || letters.count == letters.chars.size()) return fail();
        letters.chars[letters.count++] = sig[i++];
        if (i < sig.size() && sig[i] == ')') break;
        if (i >= sig.size() || sig[i] != ' ') return fail();
        ++i;
      }
      ++i;
      if (letters.count < 2) return fail();
    } else {
      if (!IsOperandLetter(sig[i])) return fail();
      letters.chars[letters.count++] = sig[i++];
    }
    if (place.repeat == Repeat::Optional) {
      optional_seen = true;
    } else if (place.repeat == Repeat::Many) {
      if (optional_seen) return fail();
      repeat_seen = true;
    } else {
      if (optional_seen) return fail();
      out.fixed_letters += static_cast<int>(letters.count);
    }
    for (char c : letters) {
      if (IsAreaLetter(c)) out.has_areas = true;
    }
    if (i < sig.size()) {
      if (sig[i] != ' ' || i + 1 == sig.size()) return fail();
      ++i;
    }
  }
  return out;
}

// True when `sig` is a well-formed signature in the letters above.
constexpr bool ValidOperands(std::string_view sig) { return ParseSignature(sig).valid; }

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
