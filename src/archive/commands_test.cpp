#include "archive/commands.h"

#include <gtest/gtest.h>

#include <cstring>

#include "archive/file_layer.h"
#include "archive/folders.h"
#include "archive/vrx_format.h"
#include "base/config.h"
#include "base/error.h"
#include "platform/text_codec.h"
#include "script/variables.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace archive {
namespace {

using test::Bytes;
using test::Byte;
using test::Str;
using test::Value;
using test::VarRef;

constexpr std::uint16_t kExist = 0x02D, kWriteVars = 0x02E, kReadVars = 0x02F, kOpenVrx = 0x048,
                        kCloseVrx = 0x049, kFileLib = 0x0E3, kEnd = 0x000;

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileLayer();
    ResetHostNames();
    archive::ResetFolders();
    base::MutableConfig() = base::DefaultConfig("KOBAL");
    archive::SetProgramFolder(platform::Utf8ToSjis(dir.path()) + "/");
    const Bytes a = {'a', 'a', 'a'}, b = {'b', 'b', 'b', 'b', 'b'};
    const std::vector<ArchiveMember> members = {{"FIRST.BIN", a, {}}, {"MEMBER.BIN", b, {}}};
    const ArchiveTables t = BuildArchive(members);
    dir.Write("GAME.DAT", t.data);
    dir.Write("GAME.LST", t.list);
    dir.Write("GAME.TAG", t.tag);
    dir.Write("PLAIN.TXT", "plain");
    dir.Write("KOBAL.EXE", AppendArchive(Bytes(100, 'M'), t));
  }
  void TearDown() override {
    ResetFileLayer();
    archive::ResetFolders();
  }
  test::TempFolder dir;
};

TEST_F(CommandsTest, ExistenceAndMemberQueries) {
  test::Engine engine;
  test::ImageBuilder b;
  b.Op(kFileLib, {Byte(39), Value(3), Str("GAME.DAT"), Str("GAME.LST"), Str("GAME.TAG")})
      .Op(kExist, {VarRef(10), Str("member.bin")})
      .Op(kExist, {VarRef(11), Str("plain.txt")})
      .Op(kExist, {VarRef(12), Str("none.txt")})
      .Op(kFileLib, {Byte(13), VarRef(13), Str("MEMBER.BIN")})
      .Op(kFileLib, {Byte(13), VarRef(14), Str("PLAIN.TXT")})
      .Op(kFileLib, {Byte(14), VarRef(15), Str("PLAIN.TXT")})
      .Op(kFileLib, {Byte(14), VarRef(16), Str("MEMBER.BIN")})
      .Op(kFileLib, {Byte(32), VarRef(17), Str("member.bin")})
      .Op(kFileLib, {Byte(33), VarRef(18), Str("member.bin")})
      .Op(kFileLib, {Byte(32), VarRef(19), Str("none")})
      .Op(kFileLib, {Byte(33), VarRef(20), Str("none")})
      .Op(kFileLib, {Byte(40), Value(3)})
      .Op(kFileLib, {Byte(13), VarRef(21), Str("MEMBER.BIN")})
      .Op(kFileLib, {Byte(40), Value(99)})  // a slot that does not exist is left alone
      .Op(kEnd);
  engine.Run(b.bytes());
  const std::vector<std::int32_t> expected = {1, 1, 0, 1, 0, 1, 0, 3, 5, -1, -1, 0};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(script::GetVar(10 + static_cast<std::int64_t>(i)), expected[i]) << "variable " << 10 + i;
  }
  EXPECT_TRUE(engine.Boxes().empty());
}

TEST_F(CommandsTest, VariablesToAFileAndBack) {
  test::Engine engine;
  for (int i = 0; i < 4; ++i) script::SetVar(100 + i, 1000 + i);
  std::strcpy(script::StringVariable(1), "VARS");
  archive::SetInstallFolder(platform::Utf8ToSjis(dir.path()) + "/");
  test::ImageBuilder b;
  b.Op(kWriteVars, {VarRef(100), Value(4), Str("$S1.DAT"), VarRef(50)})
      .Op(kWriteVars, {VarRef(100), Value(4), Str("NOFOLDER\\X.DAT"), VarRef(51)})
      .Op(kReadVars, {VarRef(200), Str("vars.dat")})
      .Op(kEnd);
  script::SetVar(51, 7);
  engine.Run(b.bytes());
  EXPECT_EQ(dir.Read("VARS.DAT").size(), 16u);
  EXPECT_EQ(script::GetVar(50), 0);
  EXPECT_EQ(script::GetVar(51), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(script::GetVar(200 + i), 1000 + i);
  EXPECT_EQ(script::GetVar(204), 0);
  EXPECT_TRUE(engine.Boxes().empty());
}

TEST_F(CommandsTest, ReadVarsStopsAtTheEndOfVariableMemory) {
  test::Engine engine;
  dir.Write("BIG.DAT", Bytes(4096, 0x11));
  const std::int64_t last = script::VariableCount() - 2;
  test::ImageBuilder c;
  c.Op(kReadVars, {VarRef(static_cast<std::uint32_t>(last)), Str("BIG.DAT")}).Op(kEnd);
  engine.Run(c.bytes());
  EXPECT_EQ(script::GetVar(last), 0x11111111);
  EXPECT_EQ(script::GetVar(last + 1), 0x11111111);
}

TEST_F(CommandsTest, FailuresStopTheProgram) {
  struct Case {
    const char* name;
    Bytes image;
    std::vector<std::string> boxes;
  };
  auto image = [](std::uint16_t op, std::initializer_list<Bytes> operands) {
    test::ImageBuilder b;
    b.Op(op, operands).Op(0x0E3, {Byte(13), VarRef(5), Str("X")}).Op(kEnd);
    return b.bytes();
  };
  const Case cases[] = {
      {"_open_vrx", image(kOpenVrx, {Str("NONE.DAT"), Str("NONE.LST")}), {"NONE.LST が open できません (TEST.SO4)"}},
      {"_open_vrx_multi", image(kFileLib, {Byte(39), Value(99), Str("GAME.DAT"), Str("GAME.LST")}),
       {"_open_vrx_multi が失敗しました (TEST.SO4)"}},
      {"_read_vars", image(kReadVars, {VarRef(1), Str("NONE.DAT")}), {"NONE.DAT が open できません (TEST.SO4)"}},
      {"_write_vars", image(kWriteVars, {VarRef(1), Value(1), Str("NOFOLDER\\X.DAT")}),
       {"NOFOLDER\\X.DAT が create できません (TEST.SO4)"}},
      {"_open_vrx_exe", image(kFileLib, {Byte(19)}), {"_open_vrx_exe が失敗しました (TEST.SO4)"}},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    archive::SetExecutable(platform::Utf8ToSjis(dir / "NONE.EXE"), "NONE");
    script::SetVar(5, 42);
    engine.Run(c.image);
    EXPECT_TRUE(base::StopRequested()) << c.name;
    EXPECT_EQ(script::GetVar(5), 42) << c.name << ": ran on after the failure";
    EXPECT_EQ(engine.BoxTexts(), c.boxes) << c.name;
  }
}

TEST_F(CommandsTest, DefaultSlotAppendedArchiveAndMerge) {
  test::Engine engine;
  archive::SetExecutable(platform::Utf8ToSjis(dir / "KOBAL.EXE"), "KOBAL");
  const std::string base = platform::Utf8ToSjis(dir.path()) + "/";
  test::ImageBuilder b;
  b.Op(kFileLib, {Byte(19)})
      .Op(kFileLib, {Byte(32), VarRef(10), Str("MEMBER.BIN")})  // 100 bytes of host before the data
      .Op(kCloseVrx)
      .Op(kFileLib, {Byte(13), VarRef(11), Str("MEMBER.BIN")})
      .Op(kOpenVrx, {Str("GAME.DAT"), Str("GAME.LST")})
      .Op(kFileLib, {Byte(32), VarRef(12), Str("MEMBER.BIN")})
      .Op(kFileLib, {Byte(38), Str(dir / "GAME"), Str(dir / "GAME"), Str(dir / "MERGED"), VarRef(13)})
      .Op(kFileLib, {Byte(38), Str(dir / "GAME"), Str(dir / "NONE"), Str(dir / "MERGED2"), VarRef(14)})
      .Op(kEnd);
  engine.Run(b.bytes());
  EXPECT_EQ(script::GetVar(10), 103);
  EXPECT_EQ(script::GetVar(11), 0);
  EXPECT_EQ(script::GetVar(12), 3);
  EXPECT_EQ(script::GetVar(13), 0);
  EXPECT_EQ(script::GetVar(14), 1);
  EXPECT_EQ(dir.Read("MERGED.DAT"), dir.Read("GAME.DAT"));
  EXPECT_TRUE(engine.Boxes().empty());
}

}  // namespace
}  // namespace archive
