#include "script/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "base/error.h"
#include "script/catalogue.h"
#include "script/variables.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace script {
namespace {

using test::Bytes;
using test::ImageBuilder;

TEST(MachineTest, DataInstructionsAreSteppedOverAndEndStops) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(0x1000, {test::Dword(1), test::Dword(2)}).Op(0xFFFF).Op(0x001);
  EXPECT_EQ(engine.Run(b.bytes()), 1);
  EXPECT_TRUE(base::StopRequested());
  EXPECT_TRUE(engine.Boxes().empty());
}

TEST(MachineTest, UndefinedCommandIsReportedWithItsOffsetAndSkipped) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(0x1000, {test::Dword(7)}).Op(0x026, {test::Dword(0)}).Op(0x104).Op(0x000);
  engine.Run(b.bytes());
  ASSERT_EQ(engine.Boxes().size(), 2u);
  EXPECT_EQ(engine.Boxes()[0].text, "未定義命令です(8) (TEST.SO4)");
  EXPECT_EQ(engine.Boxes()[0].flags, 48);
  EXPECT_EQ(engine.Boxes()[0].caption, "KOBAL");
  EXPECT_EQ(engine.Boxes()[1].text, "未定義命令です(16) (TEST.SO4)");
  EXPECT_TRUE(base::StopRequested());
}

TEST(MachineTest, FallingOffTheEndStopsInOrder) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(0x1000);
  engine.Run(b.bytes());
  EXPECT_TRUE(base::StopRequested());
  EXPECT_TRUE(engine.Boxes().empty());
}

TEST(MachineTest, MalformedImagesStopWithAMessage) {
  struct Case {
    const char* name;
    Bytes image;
    const char* box;
  };
  const Case cases[] = {
      {"length zero", {0x00, 0x10, 0x00, 0x00}, "スクリプトの命令が壊れています(0) (TEST.SO4)"},
      {"length below head", {0x00, 0x10, 0x03, 0x00, 0x00}, "スクリプトの命令が壊れています(0) (TEST.SO4)"},
      {"length past the end", {0x00, 0x10, 0x08, 0x00, 0x00}, "スクリプトの命令が壊れています(0) (TEST.SO4)"},
      {"truncated head", {0x00, 0x10, 0x04, 0x00, 0x26}, "スクリプトの命令が壊れています(4) (TEST.SO4)"},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    engine.Run(c.image);
    EXPECT_TRUE(base::StopRequested()) << c.name;
    ASSERT_EQ(engine.BoxTexts().size(), 1u) << c.name;
    EXPECT_EQ(engine.BoxTexts()[0], c.box) << c.name;
  }
}

TEST(MachineTest, OperandReadersStayInsideTheImage) {
  test::Engine engine;
  ImageBuilder b;
  b.Raw(test::Value(42)).Raw(test::Str("ab")).Raw(test::Dword(0x01020304)).Raw({0x7F}).Raw({1, 2});
  SetLevelImage(0, MakeImage(b.bytes().data(), b.bytes().size()));
  SetIp(0);
  EXPECT_EQ(EvalValue(), 42);
  EXPECT_STREQ(ReadInlineString(), "ab");
  EXPECT_EQ(ReadInlineDword(), 0x01020304u);
  EXPECT_EQ(ReadInlineByte(), 0x7F);
  EXPECT_FALSE(Faulted());
  // Two bytes are left: a dword does not fit, and the reader says so instead of reading on.
  EXPECT_EQ(ReadInlineDword(), 0u);
  EXPECT_TRUE(Faulted());
}

TEST(MachineTest, UnterminatedStringAndExpressionFault) {
  for (const Bytes& image : {Bytes{'a', 'b'}, Bytes{1, 2, 3, 4, 5}}) {
    test::Engine engine;
    SetLevelImage(0, MakeImage(image.data(), image.size()));
    SetIp(0);
    if (image[0] == 'a') {
      EXPECT_STREQ(ReadInlineString(), "");
    } else {
      EXPECT_EQ(EvalValue(), 0);
    }
    EXPECT_TRUE(Faulted());
    EXPECT_EQ(Ip(), image.size());
  }
}

TEST(MachineTest, JumpsOutsideTheImageFault) {
  test::Engine engine;
  const Bytes image = {0x01, 0x00, 0x04, 0x00};
  SetLevelImage(0, MakeImage(image.data(), image.size()));
  SetIp(4);  // the end itself is a valid position
  EXPECT_FALSE(Faulted());
  SetIp(5);
  EXPECT_TRUE(Faulted());
  EXPECT_EQ(Ip(), 4u);
}

TEST(MachineTest, RestartMainScriptKeepsBorrowedImages) {
  test::Engine engine;
  const Bytes code = {0x01, 0x00, 0x04, 0x00};
  ScriptImage library = MakeImage(code.data(), code.size());
  SetLevelImage(1, MakeImage(code.data(), code.size()));
  BorrowLevelImage(2, &library);
  SetMainScriptName("MISSING.SO4");
  EXPECT_EQ(RestartMainScript(), Flow::Stop);
  EXPECT_EQ(LevelImage(1), nullptr);
  EXPECT_EQ(LevelImage(2), &library);
  // The file layer's Retry/Cancel prompt (answered Cancel), then the machine's own message.
  ASSERT_EQ(engine.BoxTexts().size(), 2u);
  EXPECT_EQ(engine.BoxTexts()[0], "MISSING.SO4 が open できません (MISSING.SO4)");
  EXPECT_EQ(engine.BoxTexts()[1], "MISSING.SO4(so4 file) が読み込めません (MISSING.SO4)");
  ReleaseLevel(2);
}

// An expression is decoded the first time it runs; a write into its bytes must be seen by the
// next read, which then agrees with the plain reading of the bytes as they are now.
TEST(MachineTest, AWriteIntoADecodedExpressionIsReadAgain) {
  struct Case {
    const char* name;
    void (*write)();
    std::int32_t value;  // of the rewritten expression
  };
  const Case cases[] = {
      {"image dword over the constant", [] { WriteImageDword(1, 9); }, 9},
      {"image byte over the code", [] { WriteImageByte(0, 2); }, 77},  // pushes variable 5
      {"inline dword over the constant", [] { SetIp(1); WriteInlineDword(9); }, 9},
      {"inline byte over the end", [] { SetIp(5); WriteInlineByte(131); }, -5},  // one byte longer
  };
  const Bytes image = {1, 5, 0, 0, 0, 0, 0, 0};  // `1 5 0`, then zeros
  for (const Case& c : cases) {
    test::Engine engine;
    SetLevelImage(0, MakeImage(image.data(), image.size()));
    SetVar(5, 77);
    for (int pass = 0; pass < 2; ++pass) {
      SetIp(0);
      EXPECT_EQ(EvalValue(), 5) << c.name;
    }
    c.write();
    const ScriptImage* now = LevelImage(0);
    const EvalResult plain = Evaluate(now->data(), now->data() + now->size);
    ASSERT_TRUE(plain.ok) << c.name;
    EXPECT_EQ(plain.value, c.value) << c.name;
    SetIp(0);
    EXPECT_EQ(EvalValue(), plain.value) << c.name;
    EXPECT_EQ(Ip(), plain.used) << c.name;
    SetIp(0);
    EXPECT_EQ(EvalVarIndex(), plain.index) << c.name;
    EXPECT_FALSE(Faulted()) << c.name;
  }
}

// An image that keeps rewriting its code is read the plain way after a while; every read in
// between, and after, sees the bytes as they are.
TEST(MachineTest, ExpressionsRewrittenAgainAndAgainAreReadAsWritten) {
  test::Engine engine;
  const Bytes image = {1, 0, 0, 0, 0, 0, 0, 0};  // `1 0 0`
  SetLevelImage(0, MakeImage(image.data(), image.size()));
  for (std::int32_t value = 1; value <= 200; ++value) {
    WriteImageDword(1, static_cast<std::uint32_t>(value));
    for (int pass = 0; pass < 2; ++pass) {
      SetIp(0);
      ASSERT_EQ(EvalValue(), value);
    }
  }
}

// Many long expressions, more steps than an image keeps: the decoded ones start over now and
// then, and every read still gives the expression's own value. The first one decoded sits at
// an odd offset, the others at even ones, so it keeps its table slot and is read between all
// the others long after its steps were made.
TEST(MachineTest, ManyLongExpressionsKeepTheirOwnValues) {
  test::Engine engine;
  constexpr std::int32_t kCount = 20000;
  const auto sum = [](std::int32_t k) { return test::Expr().Var(1).Const(k).Code(139).Const(1).Code(139).End(); };
  ImageBuilder b;
  b.Raw({0});
  const std::uint32_t first = b.Here();
  b.Raw(sum(-500)).Raw({0});
  std::vector<std::uint32_t> at;
  for (std::int32_t k = 0; k < kCount; ++k) {
    at.push_back(b.Here());
    b.Raw(sum(k));  // v1 + k + 1, 18 bytes
  }
  SetLevelImage(0, MakeImage(b.bytes().data(), b.bytes().size()));
  SetVar(1, 1000);
  for (std::int32_t k = 0; k < kCount; ++k) {
    SetIp(at[static_cast<std::size_t>(k)]);
    ASSERT_EQ(EvalValue(), 1000 + k + 1) << k;
    SetIp(first);
    ASSERT_EQ(EvalValue(), 501) << k;
  }
}

// A new image at a level that ran another one of the same layout: the level's image object
// is the same, its bytes are not.
TEST(MachineTest, AnImageReplacedAtItsLevelIsReadAfresh) {
  test::Engine engine;
  constexpr std::uint16_t kLabel = 0x245;
  const auto program = [](std::int32_t value) {
    // v1 := value, twice, so the second pass reads what the first one decoded.
    return ImageBuilder()
        .Op(kLabel, {test::Expr().Var(1).Const(value).Code(155).End()})
        .Op(kLabel, {test::Expr().Var(1).Const(value).Code(155).End()})
        .Op(0x001)
        .bytes();
  };
  engine.Run(program(11));
  EXPECT_EQ(GetVar(1), 11);
  const ScriptImage* first = LevelImage(0);
  base::ResetErrors();  // the first run's _end asked the program to stop
  engine.Run(program(22));
  EXPECT_EQ(LevelImage(0), first);
  EXPECT_EQ(GetVar(1), 22);
}

// A script whose only instruction reloads it ran a million loads in each headless slice
// (seconds a tick), and so would a loop of saves or of block commands over all variables;
// that work counts toward the slice. A loop that does no such work still runs by its count.
TEST(MachineTest, ASliceEndsByTheWorkItsCommandsDo) {
  enum class Body { Reload, Save, FillAll, Plain };
  struct Case {
    const char* name;
    Body body;
    std::int32_t min_passes, max_passes;
  };
  constexpr std::uint64_t kSlice = 100'000;
  const Case cases[] = {
      {"reloads itself", Body::Reload, 1, static_cast<std::int32_t>(kSlice / platform::kNameWork)},
      {"saves in a loop", Body::Save, 1, 1},            // each save waits for the disc
      {"fills every variable", Body::FillAll, 1, 10},  // some 77 000 variables a pass
      {"plain loop", Body::Plain, static_cast<std::int32_t>(kSlice / 3), static_cast<std::int32_t>(kSlice / 3 + 256)},
  };
  for (const Case& c : cases) {
    test::TempFolder folder;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    ImageBuilder b;
    b.Op(FindCommandByName("_inc")->opcode, {test::VarRef(300)});
    if (c.body == Body::Reload) {
      b.Op(0x017, {test::Str("TEST.SO4")});  // _change_so4
    } else {
      if (c.body == Body::Save) {
        b.Op(FindCommandByName("_write_vars")->opcode,
             {test::VarRef(2000), test::Value(100), test::Str("SAVE.DAT"), test::VarRef(302)});
      } else if (c.body == Body::FillAll) {
        b.Op(FindCommandByName("_fill_vars")->opcode, {test::VarRef(2000), test::Value(INT32_MAX), test::Value(0)});
      } else {
        b.Op(FindCommandByName("_inc")->opcode, {test::VarRef(301)});
      }
      b.Op(FindCommandByName("_goto")->opcode, {test::Dword(0)});
    }
    folder.Write("TEST.SO4", test::LiteralContainer(b.bytes()));
    test::Engine engine({}, kSlice);
    engine.Run(b.bytes(), 1);
    EXPECT_GE(GetVar(300), c.min_passes) << c.name;
    EXPECT_LE(GetVar(300), c.max_passes) << c.name;
    EXPECT_TRUE(engine.Boxes().empty()) << c.name;
    ASSERT_EQ(chdir(previous), 0);
  }
}

TEST(MachineTest, CommandTableFallsBackToUndefined) {
  EXPECT_EQ(CommandHandler(0x000), &cmd::_end);
  EXPECT_EQ(CommandHandler(0x001), &cmd::_end);
  EXPECT_EQ(CommandHandler(0x026), &UndefinedCommand);
  EXPECT_EQ(CommandHandler(0xFFF), &UndefinedCommand);
}

}  // namespace
}  // namespace script
