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
