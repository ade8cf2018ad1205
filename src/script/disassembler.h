// The script disassembler: turns a script image back into the text language of
// docs/script-language.md, decoding every operand by its catalogue letters. Assembling the
// text gives the same bytes again.
//
// What the image does not let it decode is written as data, and a note says where and why:
//   an instruction without a catalogue row, or whose bytes do not fit its letters
//                                   -> a .data block with the instruction's opcode
//   a block command without its partner (_if without _endif, ...)  -> a .data block
//   a length field that is too short or runs past the end           -> .byte lines to the end
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace script {

struct DisasmNote {
  std::uint32_t offset;  // of the instruction (or bytes) concerned
  std::string message;
};

struct DisasmOptions {
  bool offsets = false;  // end every instruction's line with its offset, in hex and decimal
};

struct DisasmResult {
  std::string text;  // UTF-8 source
  std::vector<DisasmNote> notes;
};

DisasmResult Disassemble(std::span<const std::uint8_t> image, const DisasmOptions& options = {});

// One expression (up to and including its 0 code) as text; `used` receives the bytes it
// took, 0 when no 0 code ends it inside `code`.
std::string DisassembleExpression(std::span<const std::uint8_t> code, std::uint32_t& used);

// The instruction at `offset` as one line (jump targets as numbers), for traces and debug
// views; `next` receives the offset behind it (the image's size when its length is not usable).
std::string DisassembleInstruction(std::span<const std::uint8_t> image, std::uint32_t offset,
                                   std::uint32_t* next = nullptr);

// True when the instruction at `offset` has a catalogue row and its bytes are exactly the
// operands of the row's letters (of the member's, for a sub-library).
bool FitsLetters(std::span<const std::uint8_t> image, std::uint32_t offset);

}  // namespace script
