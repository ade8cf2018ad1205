#include "script/machine.h"

#include <gtest/gtest.h>

#include "frame/error.h"
#include "script/catalogue.h"
#include "script/variables.h"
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
  EXPECT_TRUE(frame::StopRequested());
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
  EXPECT_TRUE(frame::StopRequested());
}

TEST(MachineTest, FallingOffTheEndStopsInOrder) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(0x1000);
  engine.Run(b.bytes());
  EXPECT_TRUE(frame::StopRequested());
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
    EXPECT_TRUE(frame::StopRequested()) << c.name;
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

TEST(MachineTest, CommandTableFallsBackToUndefined) {
  EXPECT_EQ(CommandHandler(0x000), &cmd::_end);
  EXPECT_EQ(CommandHandler(0x001), &cmd::_end);
  EXPECT_EQ(CommandHandler(0x026), &UndefinedCommand);
  EXPECT_EQ(CommandHandler(0xFFF), &UndefinedCommand);
}

}  // namespace
}  // namespace script
