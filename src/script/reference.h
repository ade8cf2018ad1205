// The command reference: every command and sub-library member with its opcode, its operands
// in words and its meaning, as Markdown. Made from the catalogue rows and their meanings
// only; docs/commands.md is its output (`kobal-asm reference`).
#pragma once

#include <string>
#include <string_view>

namespace script {

// A signature's operands in words ("e v ?s" -> "value, variable, [text]").
std::string OperandWords(std::string_view letters);

std::string CommandReference();

}  // namespace script
