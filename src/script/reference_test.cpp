// The command reference: every catalogue row has its meaning, and docs/commands.md is what
// the catalogue gives today.
#include "script/reference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include "script/catalogue.h"
#include "script/meanings.h"

namespace script {
namespace {

TEST(ReferenceTest, EveryCommandHasItsMeaningAndEveryMeaningItsCommand) {
  std::set<std::pair<std::uint16_t, std::int32_t>> rows;
  for (const CommandInfo& row : Commands()) {
    rows.insert({row.opcode, kNoSubCommand});
    EXPECT_FALSE(MeaningOf(row.opcode).empty()) << row.name << " " << row.opcode;
  }
  for (const SubLibrary& library : SubLibraries()) {
    for (const SubCommandInfo& member : library.members) {
      rows.insert({library.opcode, member.number});
      EXPECT_FALSE(MeaningOf(library.opcode, member.number).empty()) << library.label << " " << member.number;
    }
  }
  for (const CommandMeaning& m : CommandMeanings()) {
    EXPECT_TRUE(rows.count({m.opcode, m.number})) << "a meaning without a command: " << m.opcode << " " << m.number;
    EXPECT_EQ(m.text.find('|'), std::string_view::npos) << m.text;  // it would split the table's cell
  }
}

TEST(ReferenceTest, OperandLettersReadAsWords) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"v e s", "variable, value, text"},
      {"s ?v", "text, [variable]"},
      {"e e s ?(v v v v) ?e", "value, value, text, [(variable, variable, variable, variable)], [value]"},
      {"v *(e e)", "variable, (value, value) …"},
      {"l D", "label, area"},
      {"#", "sub-command number, then the member's operands"},
  };
  for (const auto& [letters, words] : cases) EXPECT_EQ(OperandWords(letters), words) << letters;
  EXPECT_EQ(OperandWords("e v ?s *(e e)", "x, result, file, a, b"), "x, result (variable), [file (text)], (a, b) …");
  EXPECT_EQ(OperandWords("l e", "label, condition"), "label, condition");
}

// Every operand has its name: a signature that changes without its names shows here.
TEST(ReferenceTest, OperandNamesMatchTheirRowsLetters) {
  auto letters_of = [](std::string_view signature) {
    std::size_t n = 0;
    for (char c : signature) n += IsOperandLetter(c);
    return n;
  };
  auto names_in = [](std::string_view names) {
    std::size_t n = names.empty() ? 0 : 1;
    for (std::size_t at = names.find(", "); at != std::string_view::npos; at = names.find(", ", at + 2)) ++n;
    return n;
  };
  for (const CommandMeaning& m : CommandMeanings()) {
    std::string_view signature;
    if (m.number == kNoSubCommand) {
      signature = FindCommand(m.opcode)->operands;
    } else {
      for (const SubCommandInfo& member : FindSubLibrary(m.opcode)->members) {
        if (member.number == m.number) signature = member.operands;
      }
    }
    if (signature == "#" || signature == "F") continue;  // a dispatcher, an embedded instruction
    EXPECT_EQ(names_in(m.operands), letters_of(signature)) << m.opcode << " " << m.number << ": " << m.operands;
  }
}

TEST(ReferenceTest, TheCommittedReferenceIsTheCatalogues) {
  const std::filesystem::path page = std::filesystem::path(__FILE__).parent_path() / "../../docs/commands.md";
  std::ifstream in(page, std::ios::binary);
  ASSERT_TRUE(in) << page;
  const std::string committed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(committed == CommandReference())
      << "docs/commands.md is out of date: run  build/default/kobal-asm reference > docs/commands.md";
}

}  // namespace
}  // namespace script
