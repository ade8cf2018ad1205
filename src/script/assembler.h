// The script assembler: turns the text language of docs/script-language.md into a script
// image. Every command name and operand layout comes from the catalogue (script/syntax.h).
//
// A source is read line by line:
//   name: ...                a label (the offset of what follows)
//   _mes 0, "text"           an instruction by its command name, operands in signature order
//   0x223 v[1] < 10          an instruction by its opcode, operands as the opcode's row has them
//   .const N = 3  .var score = 100  .include "file"
//   .data [opcode] ... .enddata    a data instruction (opcode 0x1000 unless given)
//   .byte / .dword / .string       bytes, inside a data instruction or on their own
// A line ending in ',' goes on in the next line; ';' starts a comment.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace script {

struct AsmError {
  std::string file;
  int line = 0;    // from 1
  int column = 0;  // from 1, counted in characters
  std::string message;
};
// "file:line:column: error: message"
std::string FormatAsmError(const AsmError& error);

// Reads the file an .include names (the path resolved against the including file's folder);
// false when it cannot be read.
using SourceReader = std::function<bool(const std::string& path, std::string& text)>;

struct AsmResult {
  std::vector<std::uint8_t> image;  // empty when there are errors
  std::vector<AsmError> errors;
  bool ok() const { return errors.empty(); }
};

// Assembles UTF-8 source text; `file_name` is used in messages and to resolve includes.
AsmResult Assemble(std::string_view source, std::string_view file_name, const SourceReader& reader = {});

// Compiles one expression operand on its own (literals, v[n], operators, the {postfix} form)
// into byte code with its terminating 0. The disassembler uses it to confirm that what it
// prints reads back to the same bytes.
bool CompileExpression(std::string_view text, std::vector<std::uint8_t>& code, std::string* error = nullptr);

}  // namespace script
