// The sub-library dispatcher, on libraries made for the test.
#include <gtest/gtest.h>

#include "script/catalogue.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"

namespace script {
namespace {

// Sub-command 1 of the test libraries: stores its one operand into variable 5.
Flow StoreOperand() {
  SetVar(5, EvalValue());
  return Flow::Continue;
}

constexpr SubCommandInfo kMembers[] = {{1, "_store", "e", &StoreOperand}, {2, "_unwritten", "", nullptr}};
const SubLibrary kNarrow{0x0E3, "test lib", "test lib:未定義命令です", false, 3, kMembers};
const SubLibrary kWide{0x0D1, "wide lib", "", true, 3, kMembers};

const SubLibrary* s_library = nullptr;
Flow Dispatch() { return DispatchSub(*s_library); }

TEST(DispatchSubTest, CallsMembersAndReportsUnknownNumbers) {
  struct Case {
    const char* name;
    const SubLibrary* library;
    test::Bytes number;
    std::int32_t stored;
    std::vector<std::string> boxes;
  };
  const std::vector<std::string> unknown = {"test lib:未定義命令です (TEST.SO4)"};
  const Case cases[] = {
      {"narrow member", &kNarrow, test::Byte(1), 77, {}},
      {"narrow negative", &kNarrow, test::Byte(0xFF), 0, unknown},
      {"narrow past the end", &kNarrow, test::Byte(3), 0, unknown},
      {"narrow member not written", &kNarrow, test::Byte(2), 0, unknown},
      {"wide member", &kWide, test::Dword(1), 77, {}},
      {"wide unknown has no message", &kWide, test::Dword(0x100), 0, {}},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    s_library = c.library;
    test::ImageBuilder b;
    b.Op(c.library->opcode, {c.number, test::Value(77), test::Byte(9)});  // a spare byte too
    SetLevelImage(0, MakeImage(b.bytes().data(), b.bytes().size()));
    SetIp(0);
    EXPECT_EQ(RunInstruction(&Dispatch), Flow::Continue) << c.name;
    EXPECT_EQ(GetVar(5), c.stored) << c.name;
    EXPECT_EQ(engine.BoxTexts(), c.boxes) << c.name;
    if (!c.boxes.empty()) {
      EXPECT_EQ(Ip(), b.Here()) << c.name;  // skipped to the instruction's end
    }
  }
}

}  // namespace
}  // namespace script
