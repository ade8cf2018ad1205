#include "script/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "tests/support/script_builder.h"

namespace script {
namespace {

struct OpcodeRange {
  std::uint16_t first;
  std::uint16_t last;
};

// The filled ranges of each library and the slots stored there (rows plus the slots that keep
// an undefined handler on purpose).
struct LibraryCase {
  int library;
  std::vector<OpcodeRange> filled;
  int stored;
};

const std::vector<LibraryCase> kLibraries = {
    {0, {{0x000, 0x0EB}}, 236},
    {1, {{0x100, 0x103}, {0x110, 0x119}}, 14},
    {2, {{0x200, 0x27A}}, 123},
    {3, {{0x300, 0x31F}}, 32},
    {4, {{0x400, 0x41B}, {0x420, 0x433}, {0x440, 0x49B}}, 140},
    {5, {{0x500, 0x50B}}, 12},
};

bool IsUndefinedSlot(std::uint16_t opcode) {
  return std::find(std::begin(kUndefinedSlots), std::end(kUndefinedSlots), opcode) !=
             std::end(kUndefinedSlots) ||
         (opcode >= kExtUndefinedFirst && opcode <= kExtUndefinedLast);
}

TEST(Catalogue, EveryFilledSlotAndNothingElse) {
  int total = 0;
  for (const LibraryCase& c : kLibraries) {
    SCOPED_TRACE(c.library);
    int stored = 0;
    for (int op = c.library << 8; op < (c.library + 1) << 8; ++op) {
      const auto opcode = static_cast<std::uint16_t>(op);
      const bool filled = std::any_of(c.filled.begin(), c.filled.end(), [&](OpcodeRange r) {
        return opcode >= r.first && opcode <= r.last;
      });
      const CommandInfo* row = FindCommand(opcode);
      if (!filled) {
        EXPECT_EQ(row, nullptr) << std::hex << op << " lies outside the filled ranges";
        EXPECT_FALSE(IsUndefinedSlot(opcode)) << std::hex << op;
        continue;
      }
      // Inside a filled range a slot has a row or is one of the listed undefined slots.
      EXPECT_NE(row != nullptr, IsUndefinedSlot(opcode)) << std::hex << op;
      if (row != nullptr) {
        EXPECT_EQ(row->opcode, opcode);
      }
      ++stored;
    }
    EXPECT_EQ(stored, c.stored);
    total += stored;
  }
  EXPECT_EQ(total, 557);
  for (int op = 0x600; op < 0x1000; ++op) {
    EXPECT_EQ(FindCommand(static_cast<std::uint16_t>(op)), nullptr) << std::hex << op;
  }
}

struct SubLibraryCase {
  std::uint16_t opcode;
  int count;
  bool wide;
  std::string_view message;  // UTF-8; empty: the library shows nothing
  std::set<int> gaps;        // numbers inside the range with no member
};

const std::vector<SubLibraryCase> kSubLibraryCases = {
    {0x0D0, 1, true, "save grph:未定義命令です", {}},
    {0x0D1, 49, true, "", {}},
    {0x0E0, 28, false, "icon lib:未定義命令です", {}},
    {0x0E1, 62, false, "mixer lib:未定義命令です", {}},
    {0x0E2, 25, false, "system status lib:未定義命令です", {15}},
    {0x0E3, 43, false, "file/time lib:未定義命令です", {}},
    {0x0E4, 21, false, "cdda/avi lib:未定義命令です", {}},
    {0x0E5, 25, false, "system/mouse lib:未定義命令です", {}},
    {0x0E6, 11, false, "system/mouse lib:未定義命令です", {}},
    {0x0E7, 14, false, "mes lib:未定義命令です", {}},
    {0x300, 3, false, "未定義命令です extend00", {}},
    {0x301, 27, false, "未定義命令です extend01", {}},
    {0x302, 2, false, "未定義命令です", {}},
};

TEST(Catalogue, SubLibrariesMatchTheirDispatchers) {
  EXPECT_EQ(SubLibraries().size(), kSubLibraryCases.size());
  for (const SubLibraryCase& c : kSubLibraryCases) {
    SCOPED_TRACE(c.opcode);
    const SubLibrary* library = FindSubLibrary(c.opcode);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->opcode, c.opcode);
    EXPECT_EQ(library->count, c.count);
    EXPECT_EQ(library->wide_number, c.wide);
    EXPECT_EQ(library->unknown_message, c.message);
    std::set<int> numbers;
    for (const SubCommandInfo& member : library->members) numbers.insert(member.number);
    EXPECT_EQ(numbers.size(), library->members.size()) << "a number twice";
    for (int n = 0; n < c.count; ++n) {
      EXPECT_EQ(numbers.count(n) == 1, c.gaps.count(n) == 0) << "member " << n;
    }
    EXPECT_EQ(numbers.size() + c.gaps.size(), static_cast<std::size_t>(c.count));
    const CommandInfo* row = FindCommand(c.opcode);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->operands, "#");
  }
}

// Through the dispatch table: a number outside the library (or a member without a handler)
// shows the library's message, and the script goes on behind the whole instruction.
TEST(Catalogue, UnknownSubCommandsAreReportedAndSkipped) {
  for (const SubLibraryCase& c : kSubLibraryCases) {
    std::vector<std::int32_t> numbers = {c.count};
    if (!c.wide) numbers.push_back(-1);
    for (int gap : c.gaps) numbers.push_back(gap);
    for (std::int32_t number : numbers) {
      SCOPED_TRACE(testing::Message() << std::hex << c.opcode << " number " << std::dec << number);
      test::Engine engine;
      test::ImageBuilder b;
      const test::Bytes head = c.wide ? test::Dword(static_cast<std::uint32_t>(number))
                                      : test::Byte(static_cast<std::uint8_t>(number));
      b.Op(c.opcode, {head, test::Value(5), test::Str("junk")}).Op(0x000);
      engine.Run(b.bytes());
      std::vector<std::string> expected;
      if (!c.message.empty()) expected.push_back(std::string(c.message) + " (TEST.SO4)");
      EXPECT_EQ(engine.BoxTexts(), expected);
      EXPECT_TRUE(base::StopRequested());
    }
  }
}

// Opcodes that run one handler: wiring a handler into one row of a group and not the others
// leaves the others reporting an undefined instruction.
const std::vector<std::vector<std::uint16_t>> kSharedHandlers = {
    {0x000, 0x001}, {0x203, 0x271}, {0x20E, 0x20F}, {0x21F, 0x220},
    {0x222, 0x223}, {0x226, 0x227}, {0x228, 0x229}, {0x22A, 0x22B, 0x22C},
    {0x260, 0x272}, {0x26B, 0x26C},
    {0x401, 0x403, 0x405, 0x407, 0x409, 0x40B, 0x40D, 0x40F, 0x411, 0x413, 0x415, 0x417, 0x419,
     0x41B},
};

TEST(Catalogue, SharedHandlerGroupsAgree) {
  for (const auto& group : kSharedHandlers) {
    SCOPED_TRACE(group.front());
    const CommandInfo* first = FindCommand(group.front());
    ASSERT_NE(first, nullptr);
    for (std::uint16_t opcode : group) {
      const CommandInfo* row = FindCommand(opcode);
      ASSERT_NE(row, nullptr) << std::hex << opcode;
      EXPECT_EQ(row->fn, first->fn) << std::hex << opcode;
    }
  }
  EXPECT_EQ(FindCommand(0x000)->fn, &cmd::_end);
}

bool IsIdentifier(std::string_view name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

std::string HandlerIdentifier(std::string_view name) {
  std::string id(name);
  std::replace(id.begin(), id.end(), ' ', '_');
  return id;
}

TEST(Catalogue, NamesResolveToOneEncoding) {
  // Where a name is written in a script, the assembler must know which operands follow it:
  // rows sharing a name read the same operands, and a name belongs either to top-level rows or
  // to the members of one library. The only exception: the icon library's _get_choice_text,
  // whose members 6 and 7 take a byte offset and 8 and 9 do not; it is written by number.
  struct Use {
    int library;  // -1 for a top-level row
    std::string_view operands;
  };
  std::map<std::string_view, std::vector<Use>> uses;
  for (const CommandInfo& row : Commands()) {
    EXPECT_FALSE(row.name.empty()) << std::hex << row.opcode;
    if (row.operands != "#") {
      EXPECT_TRUE(IsIdentifier(HandlerIdentifier(row.name))) << row.name;
    }
    uses[row.name].push_back({-1, row.operands});
  }
  for (const SubLibrary& library : SubLibraries()) {
    for (const SubCommandInfo& member : library.members) {
      if (member.name.empty()) continue;
      EXPECT_TRUE(IsIdentifier(HandlerIdentifier(member.name))) << member.name;
      uses[member.name].push_back({library.opcode, member.operands});
    }
  }
  for (const auto& [name, list] : uses) {
    if (name == "_get_choice_text") continue;
    for (const Use& use : list) {
      EXPECT_EQ(use.library, list.front().library) << name;
      EXPECT_EQ(use.operands, list.front().operands) << name;
    }
    const CommandInfo* found = FindCommandByName(name);
    if (list.front().library == -1) {
      ASSERT_NE(found, nullptr) << name;
      EXPECT_EQ(found->name, name);
    } else {
      EXPECT_EQ(found, nullptr) << name << " is a member name and a command name";
    }
  }
  // A name of several rows finds the lowest opcode.
  EXPECT_EQ(FindCommandByName("_mul")->opcode, 0x20E);
  EXPECT_EQ(FindCommandByName("_is_nonzero_at")->opcode, 0x401);
}

TEST(Catalogue, OperandLetters) {
  struct Case {
    std::string_view sig;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"e v d b s l", true},
      {"D B", true},
      {"l v e *a", true},
      {"v e ?e ?e", true},
      {"e e e e e s ?(v v v v) ?e", true},
      {"v *(e e)", true},
      {"F", true},
      {"#", true},
      {"x", false},           // no such letter
      {"e  e", false},        // double space
      {"e ", false},          // trailing space
      {"?e e", false},        // a required operand after an optional one
      {"*e e", false},        // something after a repeat
      {"?e *e", false},       // a repeat after an optional operand
      {"(e e)", false},       // a group that is neither optional nor repeated
      {"*(e)", false},        // a group of one letter
      {"*(e ?e)", false},     // only plain letters inside a group
      {"?(e e", false},       // unclosed group
      {"e #", false},         // # and F stand alone
      {"F e", false},
      {"?", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidOperands(c.sig), c.valid) << '"' << c.sig << '"';
  }
}

}  // namespace
}  // namespace script
