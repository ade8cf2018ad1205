// The command reference: every command and sub-library member with its opcode, its operands
// in words and its meaning, as Markdown. Made from the catalogue rows and their meanings
// only; docs/commands.md is its output (`kobal-asm reference`).
#pragma once

#include <string>
#include <string_view>

namespace script {

// A signature's operands in words ("e v ?s" -> "value, variable, [text]"); with `names`
// (one a letter, separated by ", ") a value goes by its name and the others by name and kind
// ("x, result, [file]" -> "x, result (variable), [file (text)]").
std::string OperandWords(std::string_view letters, std::string_view names = {});

std::string CommandReference();

}  // namespace script
