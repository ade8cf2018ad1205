#include "script/core_queries.h"

#include <gtest/gtest.h>

#include "archive/host_names.h"

#include <climits>
#include <cstdint>

#include "archive/folders.h"
#include "base/error.h"
#include "frame/input.h"
#include "platform/host.h"
#include "script/catalogue.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"

namespace script {
namespace {

using test::Bytes;
using test::Byte;
using test::Dword;
using test::ImageBuilder;
using test::Str;
using test::Value;
using test::VarRef;

std::uint16_t Opcode(std::string_view name) {
  const CommandInfo* row = FindCommandByName(name);
  EXPECT_NE(row, nullptr) << name;
  return row ? row->opcode : 0xFFF;
}

constexpr std::uint16_t kLetConst = 0x251;
constexpr std::uint16_t kVarSearch = 0x302;

TEST(CoreQueriesTest, ClockFastModeAndDragTolerance) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(Opcode("_get_clock"), {VarRef(10)})
      .Op(Opcode("_fast_mode_on"))
      .Op(Opcode("_get_clock"), {VarRef(11)})
      .Op(Opcode("_set_drag_tolerance"), {Value(7), Value(-2)})
      .Op(0x000);
  EXPECT_EQ(frame::DragToleranceX(), 3);
  EXPECT_EQ(frame::DragToleranceY(), 3);
  engine.Run(b.bytes());
  // The first tick waits 55 ms from the headless clock's start before its slice.
  EXPECT_EQ(static_cast<std::uint32_t>(GetVar(10)), platform::kHeadlessClockStart + 55);
  EXPECT_EQ(GetVar(11), GetVar(10));
  EXPECT_TRUE(FastMode());
  EXPECT_EQ(frame::DragToleranceX(), 7);
  EXPECT_EQ(frame::DragToleranceY(), -2);

  test::Engine again;
  SetFastMode(true);
  ImageBuilder off;
  off.Op(Opcode("_fast_mode_off")).Op(0x000);
  again.Run(off.bytes());
  EXPECT_FALSE(FastMode());
}

TEST(CoreQueriesTest, KeyStateMapsTheMouseButtons) {
  struct Case {
    const char* name;
    bool swapped;
    int held;  // virtual key held down
    std::int32_t key;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"left button", false, 1, 1, 128},
      {"right button", false, 2, 2, 128},
      {"right button not held", false, 1, 2, 0},
      {"swapped: key 1 is the right button", true, 2, 1, 128},
      {"swapped: key 2 is the left button", true, 1, 2, 128},
      {"swapped: key 1 ignores the left button", true, 1, 1, 0},
      {"a key", true, 0x41, 0x41, 128},
      {"a key not held", false, 0x41, 0x42, 0},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    platform::HeadlessSwapButtons(engine.host(), c.swapped);
    platform::HeadlessSetKey(engine.host(), c.held, true);
    SetVar(10, 77);
    ImageBuilder b;
    b.Op(Opcode("_get_key_state"), {VarRef(10), Value(c.key)}).Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(GetVar(10), c.expected) << c.name;
  }
}

TEST(CoreQueriesTest, CursorPosition) {
  test::Engine engine;
  engine.host().SetCursorPos(321, -4);
  ImageBuilder b;
  b.Op(Opcode("_get_cursor_pos"), {VarRef(10), VarRef(11)}).Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(10), 321);
  EXPECT_EQ(GetVar(11), -4);
}

TEST(CoreQueriesTest, ImageTableAndPosition) {
  test::Engine engine;
  ImageBuilder b;
  // A table of ten words inside a data instruction the loop steps over; word i is 100 + i.
  Bytes table;
  for (std::uint32_t i = 0; i < 10; ++i) {
    const Bytes w = Dword(100 + i);
    table.insert(table.end(), w.begin(), w.end());
  }
  b.Op(0x1000, {table});
  const std::uint32_t words = 4;
  b.Op(Opcode("_read_image_table"), {VarRef(10), Dword(words)})
      .Op(Opcode("_read_image_table"), {VarRef(11), Dword(words), Value(2), Value(3)})
      .Op(Opcode("_read_image_table"), {VarRef(12), Dword(words + 36), Value(-1)});
  const std::uint32_t here = b.Here();
  b.Op(Opcode("_get_position"), {VarRef(13)}).Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(10), 100);
  EXPECT_EQ(GetVar(11), 105);
  EXPECT_EQ(GetVar(12), 108);
  EXPECT_EQ(static_cast<std::uint32_t>(GetVar(13)), here);
  EXPECT_TRUE(engine.Boxes().empty());
}

TEST(CoreQueriesTest, ImageTableOutsideTheImageStops) {
  test::Engine engine;
  SetVar(10, 77);
  ImageBuilder b;
  b.Op(Opcode("_read_image_table"), {VarRef(10), Dword(0), Value(INT_MAX)}).Op(kLetConst, {VarRef(11), Dword(1)});
  engine.Run(b.bytes());
  ASSERT_EQ(engine.BoxTexts().size(), 1u);
  EXPECT_EQ(engine.BoxTexts()[0], "スクリプトの命令が壊れています(0) (TEST.SO4)");
  EXPECT_EQ(GetVar(10), 77);
  EXPECT_EQ(GetVar(11), 0);
  EXPECT_TRUE(base::StopRequested());
}

TEST(CoreQueriesTest, VarSearchNth) {
  struct Case {
    std::int32_t k, first, count, expected;
  };
  const Case cases[] = {
      {0, 100, 4, 101}, {1, 100, 4, 103}, {2, 100, 4, -1}, {-1, 100, 4, -1},
      {0, 102, 1, -1},  {0, 100, 0, -1},  {0, 74090, INT_MAX, -1},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    SetVar(100, 0);
    SetVar(101, 5);
    SetVar(102, -3);
    SetVar(103, 7);
    ImageBuilder b;
    b.Op(kVarSearch, {Byte(0), VarRef(10), Value(c.k), VarRef(static_cast<std::uint32_t>(c.first)), Value(c.count)})
        .Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(GetVar(10), c.expected) << c.k << " from " << c.first;
  }
}

TEST(CoreQueriesTest, VarSearchPairs) {
  struct Case {
    const char* name;
    std::int32_t base;
    int positives;  // variables 100 .. 100 + positives - 1 hold 1, 2, ...
    bool sample;    // variables 100-103 hold 0, 5, -3, 7 instead
    std::vector<std::int32_t> pairs;
  };
  const Case cases[] = {
      {"base 0", 0, 0, true, {1, 5, 3, 7}},
      {"base 2", 2, 0, true, {3, 7}},
      {"eight at most", 0, 10, false, {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8}},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    if (c.sample) {
      SetVar(100, 0);
      SetVar(101, 5);
      SetVar(102, -3);
      SetVar(103, 7);
    }
    for (int i = 0; i < c.positives; ++i) SetVar(100 + i, i + 1);
    SetVar(216, 99);  // behind the sixteen destination variables
    ImageBuilder b;
    b.Op(kVarSearch, {Byte(1), Value(c.base), VarRef(200), VarRef(100), Value(c.sample ? 4 : 10)}).Op(0x000);
    engine.Run(b.bytes());
    for (int i = 0; i < 8; ++i) {
      const std::size_t at = static_cast<std::size_t>(2 * i);
      const bool used = at < c.pairs.size();
      EXPECT_EQ(GetVar(200 + 2 * i), used ? c.pairs[at] : -1) << c.name << " pair " << i;
      EXPECT_EQ(GetVar(201 + 2 * i), used ? c.pairs[at + 1] : 0) << c.name << " pair " << i;
    }
    EXPECT_EQ(GetVar(216), 99) << c.name;
  }
}

TEST(CoreQueriesTest, UnknownSearchAndExtensionSlotsReportWithoutANumber) {
  for (std::uint16_t opcode : {std::uint16_t{kVarSearch}, std::uint16_t{0x303}, std::uint16_t{0x305}, std::uint16_t{0x31F}}) {
    test::Engine engine;
    ImageBuilder b;
    if (opcode == kVarSearch) {
      b.Op(opcode, {Byte(2), Value(1), Value(2)});
    } else {
      b.Op(opcode, {Value(1), Dword(0)});
    }
    b.Op(kLetConst, {VarRef(11), Dword(1)}).Op(0x000);
    engine.Run(b.bytes());
    ASSERT_EQ(engine.Boxes().size(), 1u) << std::hex << opcode;
    EXPECT_EQ(engine.Boxes()[0].text, "未定義命令です (TEST.SO4)") << std::hex << opcode;
    EXPECT_EQ(engine.Boxes()[0].flags, 48);
    EXPECT_EQ(GetVar(11), 1) << std::hex << opcode << ": skipped by its length";
  }
  test::Engine engine;
  ImageBuilder b;
  b.Op(kVarSearch, {Byte(0xFF)}).Op(kLetConst, {VarRef(11), Dword(1)}).Op(0x000);  // -1
  engine.Run(b.bytes());
  EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{"未定義命令です (TEST.SO4)"});
  EXPECT_EQ(GetVar(11), 1);
}

// Builds operands from a row's letters: each optional operand present, each repeated group
// once; values 0 (a string position at the start of string 0), variables 10, texts "a".
Bytes OperandsFromLetters(std::string_view letters) {
  Bytes out;
  for (char c : letters) {
    Bytes one;
    switch (c) {
      case 'e': one = Value(0); break;
      case 'v': one = VarRef(10); break;
      case 'd': case 'l': one = Dword(0); break;
      case 'b': one = Byte(0); break;
      case 's': one = Str("a"); break;
      default: break;  // spaces, ?, *, and the group's parentheses
    }
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

TEST(CoreQueriesTest, HandlersReadExactlyTheirOperandLetters) {
  // The rows of library 2's variable commands, library 4 and the core queries written here.
  const auto ours = [](std::uint16_t op) {
    return (op >= 0x200 && op <= 0x215) || (op >= 0x230 && op <= 0x23F) || (op >= 0x24B && op <= 0x27A && op != 0x24E && op != 0x24F) ||
           op >= 0x400 || op == 0x03C || op == 0x053 || op == 0x065 || op == 0x067 || op == 0x083 || op == 0x084 ||
           op == 0x085 || op == 0x08E || op == 0x08F || op == 0x0AF || op == 0x0D2;
  };
  for (const CommandInfo& row : Commands()) {
    if (!ours(row.opcode) || row.fn == nullptr) continue;
    test::Engine engine;
    ImageBuilder b;
    b.Op(row.opcode, {OperandsFromLetters(row.operands)});
    const std::uint32_t length = b.Here();
    b.Op(0x000);
    SetLevelImage(0, MakeImage(b.bytes().data(), b.bytes().size()));
    SetCurrentLevel(0);
    SetIp(0);
    EXPECT_EQ(RunInstruction(row.fn), Flow::Continue) << row.name;
    EXPECT_EQ(Ip(), length) << std::hex << row.opcode << " " << row.name << " \"" << row.operands << "\"";
    EXPECT_TRUE(engine.Boxes().empty()) << row.name;
  }
}

class DriveTest : public ::testing::Test {
 protected:
  void TearDown() override { archive::ResetHostNames(); }
};

TEST_F(DriveTest, OnlyDriveCExists) {
  struct Case {
    const char* root;
    std::int32_t type;
  };
  const Case cases[] = {
      {"C:\\", 3}, {"c:", 3}, {"C:/", 3}, {"", 3}, {"\\", 3},
      {"D:\\", 1}, {"A:\\", 1}, {"C:\\WINDOWS\\", 1}, {"\\\\server\\share\\", 1}, {"1:\\", 1},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    ImageBuilder b;
    b.Op(Opcode("_get_drive_type"), {VarRef(10), Str(c.root)}).Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(GetVar(10), c.type) << c.root;
  }
  test::Engine engine;
  ImageBuilder b;
  b.Op(Opcode("_get_logical_drives"), {VarRef(10)}).Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(10), 4);
  EXPECT_TRUE(engine.Boxes().empty());
}

TEST_F(DriveTest, DiskSpaceFitsThirtyTwoBitArithmetic) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(Opcode("_get_disk_space"), {Str("C:\\"), VarRef(10), VarRef(11), VarRef(12), VarRef(13)}).Op(0x000);
  engine.Run(b.bytes());
  EXPECT_TRUE(engine.Boxes().empty());
  const std::int64_t sectors = GetVar(10), bytes = GetVar(11), free = GetVar(12), total = GetVar(13);
  EXPECT_EQ(bytes, 512);
  EXPECT_GE(sectors, 1);
  EXPECT_GE(free, 0);
  EXPECT_GE(total, 1);
  EXPECT_LE(free, total);
  EXPECT_LE(sectors * bytes * total, INT32_MAX);
}

TEST_F(DriveTest, FailedQueriesPromptAndCancelStops) {
  // A drive root that does not exist: no drive at all.
  archive::SetDriveRoot("/nonexistent-kobal-folder");
  struct Case {
    const char* name;
    Bytes instruction_operands;
    std::uint16_t opcode;
    const char* box;
  };
  const Case cases[] = {
      {"logical drives", VarRef(10), Opcode("_get_logical_drives"), "GetLogicalDrivesに失敗しました (TEST.SO4)"},
      {"disk space", Str("C:\\"), Opcode("_get_disk_space"), "GetDiskFreeSpaceに失敗しました (TEST.SO4)"},
  };
  for (const Case& c : cases) {
    // Retry once, then Cancel: two prompts, then the program stops.
    test::Engine engine({platform::box::kAnswerRetry, platform::box::kAnswerCancel});
    SetVar(10, 77);
    ImageBuilder b;
    Bytes operands = c.instruction_operands;
    if (c.opcode == Opcode("_get_disk_space")) {
      for (std::uint32_t v = 10; v < 14; ++v) {
        const Bytes r = VarRef(v);
        operands.insert(operands.end(), r.begin(), r.end());
      }
    }
    b.Op(c.opcode, {operands}).Op(kLetConst, {VarRef(11), Dword(1)}).Op(0x000);
    engine.Run(b.bytes());
    ASSERT_EQ(engine.Boxes().size(), 2u) << c.name;
    EXPECT_EQ(engine.Boxes()[0].text, c.box) << c.name;
    EXPECT_EQ(engine.Boxes()[0].flags, 53) << c.name;
    EXPECT_EQ(GetVar(10), 77) << c.name << ": the variable is read after the query";
    EXPECT_EQ(GetVar(11), 0) << c.name << ": the program stopped";
    EXPECT_TRUE(base::StopRequested()) << c.name;
  }
  // Another drive's space fails the same way.
  archive::ResetHostNames();
  test::Engine engine;
  ImageBuilder b;
  b.Op(Opcode("_get_disk_space"), {Str("D:\\"), VarRef(10), VarRef(11), VarRef(12), VarRef(13)}).Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{"GetDiskFreeSpaceに失敗しました (TEST.SO4)"});
}

}  // namespace
}  // namespace script
