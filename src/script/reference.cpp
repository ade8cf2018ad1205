#include "script/reference.h"

#include <cstdio>

#include "script/catalogue.h"
#include "script/meanings.h"
#include "script/syntax.h"

namespace script {
namespace {

std::string_view LetterWord(char letter) {
  switch (letter) {
    case 'e': return "value";
    case 'v': return "variable";
    case 'd': return "number";
    case 'b': return "byte";
    case 's': return "text";
    case 'l': return "label";
    case 'D': return "area";
    case 'B': return "byte area";
    case 'a': return "argument";
    default: return "?";
  }
}

// The libraries by an opcode's high byte.
struct LibraryTitle {
  std::uint16_t high;
  std::string_view title;
};
constexpr LibraryTitle kLibraryTitles[] = {
    {0x000, "Library 0: core"},
    {0x100, "Library 1: palette"},
    {0x200, "Library 2: control flow, calls and variables"},
    {0x300, "Library 3: extension"},
    {0x400, "Library 4: character classes and strings"},
    {0x500, "Library 5: line drawing"},
};

std::string_view TitleOf(std::uint16_t opcode) {
  for (const LibraryTitle& t : kLibraryTitles) {
    if (t.high == (opcode & 0xF00)) return t.title;
  }
  return "Other commands";
}

std::string Hex3(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%03X", v);
  return text;
}

std::string Code(std::string_view text) {
  std::string out = "`";
  out += text;
  out += '`';
  return out;
}

std::string Cell(std::string_view text) { return text.empty() ? std::string("—") : std::string(text); }

// How a command row is written: its name, or its opcode when a lower opcode has the name.
std::string WrittenCommand(const CommandInfo& row) {
  const CommandInfo* first = FindCommandByName(row.name);
  if (first && first->opcode != row.opcode) return Code(Hex3(row.opcode)) + " (" + Code(ScriptName(row.name)) + ")";
  return Code(ScriptName(row.name));
}

// How a member is written: its name when that name leads to it, else library and number.
std::string WrittenMember(const CommandInfo& dispatcher, const SubCommandInfo& member) {
  const std::string by_number = Code(ScriptName(dispatcher.name) + " " + std::to_string(member.number));
  if (member.name.empty()) return by_number;
  const NamedRow named = FindByScriptName(ScriptName(member.name));
  if (named.member == &member) return Code(ScriptName(member.name));
  return by_number + " (" + Code(ScriptName(member.name)) + ")";
}

constexpr std::string_view kHead =
    "# Command reference\n"
    "\n"
    "Every command of the script language: its opcode, its operands in the order they are\n"
    "written, and what it does. This page is made from the engine's command catalogue by\n"
    "`kobal-asm reference`; `script-language.md` says how a script is written and\n"
    "`colours.md` how colours are.\n"
    "\n"
    "Operands are named in the order they are written; a name alone is a value, the other\n"
    "kinds are said beside the name:\n"
    "\n"
    "| Operand | Write |\n"
    "|---|---|\n"
    "| value | an expression, computed when the command runs |\n"
    "| variable | an expression naming the variable that receives a result: `v[3]` |\n"
    "| number | a constant stored in the instruction (32 bits) |\n"
    "| byte | a constant stored in the instruction (8 bits) |\n"
    "| text | a string in quotes; most commands expand `$` codes in it |\n"
    "| label | a label, or a constant offset in the script |\n"
    "| area, byte area | nothing: a place the engine fills while the script runs |\n"
    "| argument | a value, or `out` and a variable |\n"
    "| [x] | optional at the end of the line |\n"
    "| x … | repeated up to the end of the instruction |\n"
    "| (x, y) | a group, present or repeated as a whole |\n"
    "\n"
    "A command written by its opcode shares its name with a lower opcode: the name means the\n"
    "lowest. A sub-library member is written by its name, or by its library's name and its\n"
    "number (`file_time_library 28, \"save1.dat\", 2`).\n";

}  // namespace

std::string OperandWords(std::string_view letters, std::string_view names) {
  if (letters == "#") return "sub-command number, then the member's operands";
  if (letters == "F") return "an embedded `_frame_end` instruction";
  // One name a letter, in order; a value goes by its name alone, the other kinds by both.
  auto word = [&](char letter) {
    const std::string_view kind = LetterWord(letter);
    if (names.empty()) return std::string(kind);
    const std::size_t comma = names.find(", ");
    const std::string_view name = names.substr(0, comma);
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 2);
    if (letter == 'e' || name == kind) return std::string(name);
    return std::string(name) + " (" + std::string(kind) + ")";
  };
  std::string out;
  std::size_t i = 0;
  while (i < letters.size()) {
    if (letters[i] == ' ') {
      ++i;
      continue;
    }
    char mod = 0;
    if (letters[i] == '?' || letters[i] == '*') mod = letters[i++];
    std::string place;
    if (i < letters.size() && letters[i] == '(') {
      std::string group;
      for (++i; i < letters.size() && letters[i] != ')'; ++i) {
        if (letters[i] == ' ') continue;
        if (!group.empty()) group += ", ";
        group += word(letters[i]);
      }
      place = "(" + group + ")";
      ++i;
    } else if (i < letters.size()) {
      place = word(letters[i++]);
    }
    if (mod == '?') place = "[" + place + "]";
    if (mod == '*') place += " …";
    if (!out.empty()) out += ", ";
    out += place;
  }
  return out;
}

std::string CommandReference() {
  std::string out(kHead);
  std::string_view title;
  for (const CommandInfo& row : Commands()) {
    if (TitleOf(row.opcode) != title) {
      title = TitleOf(row.opcode);
      out += "\n## " + std::string(title) + "\n\n| Opcode | Command | Operands | Meaning |\n|---|---|---|---|\n";
    }
    const CommandMeaning* meaning = FindMeaning(row.opcode);
    out += "| " + Hex3(row.opcode) + " | " + WrittenCommand(row) + " | " +
           Cell(OperandWords(row.operands, meaning ? meaning->operands : std::string_view())) + " | " +
           std::string(meaning ? meaning->text : std::string_view()) + " |\n";
  }
  out += "\n## Sub-libraries\n";
  for (const SubLibrary& library : SubLibraries()) {
    const CommandInfo* dispatcher = FindCommand(library.opcode);
    if (!dispatcher) continue;
    out += "\n### " + Hex3(library.opcode) + " " + std::string(library.label) + " (" + Code(ScriptName(dispatcher->name)) +
           ")\n\n" + std::string(MeaningOf(library.opcode)) + " The number is " +
           (library.wide_number ? "a 32-bit number" : "a byte") + " after the opcode.\n\n" +
           "| No. | Command | Operands | Meaning |\n|---|---|---|---|\n";
    for (const SubCommandInfo& member : library.members) {
      const CommandMeaning* meaning = FindMeaning(library.opcode, member.number);
      out += "| " + std::to_string(member.number) + " | " + WrittenMember(*dispatcher, member) + " | " +
             Cell(OperandWords(member.operands, meaning ? meaning->operands : std::string_view())) + " | " +
             std::string(meaning ? meaning->text : std::string_view()) + " |\n";
    }
  }
  return out;
}

}  // namespace script
