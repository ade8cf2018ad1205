#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <set>
#include <string>

#include "archive/folders.h"
#include "base/config.h"
#include "frame/app.h"
#include "frame/lifecycle.h"
#include "frame/startup.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/calls.h"
#include "script/catalogue.h"
#include "script/variables.h"
#include "sound/pcm.h"
#include "system/debug_log.h"
#include "system/status.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace sys {
namespace {

using test::Byte;
using test::Bytes;
using test::ImageBuilder;
using test::Str;
using test::Value;
using test::VarRef;

constexpr std::uint16_t kStatusLib = 0x0E2;
constexpr std::uint16_t kSystemLib = 0x0E5;

std::int32_t Member(std::uint16_t library, std::string_view name) {
  for (const script::SubCommandInfo& m : script::FindSubLibrary(library)->members) {
    if (m.name == name) return m.number;
  }
  ADD_FAILURE() << name;
  return 0;
}

Bytes Sub(std::uint16_t library, std::string_view name) {
  return Byte(static_cast<std::uint8_t>(Member(library, name)));
}

// Operands from a member's letters: values 0, variables 10, texts "a"; groups once.
Bytes OperandsFromLetters(std::string_view letters) {
  Bytes out;
  for (char c : letters) {
    Bytes one;
    switch (c) {
      case 'e': one = Value(0); break;
      case 'v': one = VarRef(10); break;
      case 's': one = Str("a"); break;
      default: break;
    }
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

TEST(StatusLibrariesTest, MembersReadExactlyTheirOperandLetters) {
  // Members that jump, end the program or open a dialog are tested on their own.
  const std::set<std::string_view> elsewhere = {"_restore_script_pos", "_run_at_exit", "_uninstall_copy"};
  for (std::uint16_t library : {kStatusLib, kSystemLib}) {
    for (const script::SubCommandInfo& m : script::FindSubLibrary(library)->members) {
      if (m.fn == nullptr || elsewhere.count(m.name)) continue;
      test::Engine engine;
      ImageBuilder b;
      b.Op(library, {Byte(static_cast<std::uint8_t>(m.number)), OperandsFromLetters(m.operands)});
      const std::uint32_t length = b.Here();
      b.Op(0x000);
      script::SetLevelImage(0, script::MakeImage(b.bytes().data(), b.bytes().size()));
      script::SetIp(0);
      const script::Flow flow = script::RunInstruction(script::CommandHandler(library));
      if (flow == script::Flow::Yield) continue;  // a dialog: its own tests
      EXPECT_EQ(flow, script::Flow::Continue) << m.name;
      EXPECT_EQ(script::Ip(), length) << m.name << " \"" << m.operands << "\"";
      EXPECT_TRUE(engine.Boxes().empty()) << m.name;
    }
  }
}

TEST(StatusLibrariesTest, SwitchesRoundTripThroughTheirOwners) {
  struct Case {
    std::int32_t n, written, read;
  };
  const Case cases[] = {
      {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 1}, {4, 1, 1}, {5, 2, 2},
      {6, 3, 3}, {7, 5, 1}, {7, 0, 0}, {8, 2, 2}, {9, 120, 120},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    ImageBuilder b;
    b.Op(kStatusLib, {Sub(kStatusLib, "_set_switch"), Value(c.n), Value(c.written)})
        .Op(kStatusLib, {Sub(kStatusLib, "_get_switch"), VarRef(10), Value(c.n)})
        .Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(script::GetVar(10), c.read) << c.n;
  }
  // The sound module sees what the library wrote.
  test::Engine engine;
  ImageBuilder b;
  b.Op(kStatusLib, {Sub(kStatusLib, "_set_switch"), Value(9), Value(77)})
      .Op(kStatusLib, {Sub(kStatusLib, "_set_switch"), Value(10), Value(5)})
      .Op(kStatusLib, {Sub(kStatusLib, "_get_switch"), VarRef(11), Value(0)})
      .Op(kStatusLib, {Sub(kStatusLib, "_get_switch"), VarRef(12), Value(10)})
      .Op(0x000);
  script::SetVar(12, -4);
  engine.Run(b.bytes());
  EXPECT_EQ(sound::NoiseWait(), 77);
  EXPECT_EQ(script::GetVar(11), 1);   // MMX paths: on from the start
  EXPECT_EQ(script::GetVar(12), -4);  // switch 10 does not exist: left as it was
}

TEST(StatusLibrariesTest, ProgramFactsGoIntoStringVariables) {
  test::Engine engine;
  base::MutableConfig().values[0] = platform::Utf8ToSjis("ゲーム");
  archive::SetExecutable("/games/x/KOBAL.EXE", "KOBAL");
  archive::SetInstallFolder("/home/me/save/");
  ImageBuilder b;
  b.Op(kStatusLib, {Sub(kStatusLib, "_get_title"), Value(1)})
      .Op(kStatusLib, {Sub(kStatusLib, "_get_install_dir"), Value(2)})
      .Op(kStatusLib, {Sub(kStatusLib, "_get_exe_name"), Value(3)})
      .Op(kStatusLib, {Sub(kStatusLib, "_get_exe_path"), Value(4)})
      .Op(kStatusLib, {Sub(kStatusLib, "_get_os_version"), VarRef(10), VarRef(11), VarRef(12), VarRef(13)})
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(platform::SjisToUtf8(script::StringVariable(1)), "ゲーム");
  EXPECT_STREQ(script::StringVariable(2), "/home/me/save/");
  EXPECT_STREQ(script::StringVariable(3), "KOBAL");
  EXPECT_STREQ(script::StringVariable(4), "/games/x/KOBAL.EXE");
  EXPECT_GE(script::GetVar(10), 2);
  EXPECT_EQ(script::GetVar(13), 2);
  base::MutableConfig() = base::DefaultConfig("KOBAL");
  archive::ResetFolders();
}

TEST(StatusLibrariesTest, SavedScriptPositionIsResumedAtItsCallDepth) {
  // v20 counts the passes; the restore runs from inside a gosub, so the SocStack depth must
  // come back to 0 while execution continues after the save.
  test::Engine engine;
  ImageBuilder real;
  real.Op(kStatusLib, {Sub(kStatusLib, "_save_script_pos"), VarRef(100)});
  real.Op(0x25C, {VarRef(20)});
  const std::uint32_t call = real.Here();
  real.Op(0x21B, {test::Dword(0)});
  real.Op(0x000);
  const std::uint32_t sub = real.Here();
  real.Op(0x24E, {test::Dword(0), test::Expr().Var(20).Const(3).Code(143).End()});  // v20 >= 3: done
  real.Op(kStatusLib, {Sub(kStatusLib, "_restore_script_pos"), VarRef(100)});
  const std::uint32_t done = real.Here();
  real.Op(0x000);
  real.Patch(call + 4, sub);
  real.Patch(sub + 4, done);
  engine.Run(real.bytes());
  EXPECT_EQ(script::GetVar(20), 3);
  EXPECT_EQ(script::GetVar(100), 0);
  EXPECT_EQ(script::GetVar(102), 11);  // the offset after the save instruction
}

TEST(StatusLibrariesTest, KeysDownFollowTheButtonsAndTheFocus) {
  struct Case {
    const char* name;
    const char* member;
    bool swapped, active;
    int pressed;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"confirm button among keys", "_key_down", false, true, 1, 1},
      {"no listed key down", "_key_down", false, true, 0x41, 0},
      {"swapped: code 1 is the right button", "_key_down", true, true, 2, 1},
      {"swapped: left button is code 2", "_key_down", true, true, 1, 0},
      {"in the background nothing counts", "_key_down_in_window", false, false, 0x10, 0},
      {"a key while active", "_key_down_in_window", false, true, 0x10, 1},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    platform::HeadlessSwapButtons(engine.host(), c.swapped);
    platform::HeadlessSetKey(engine.host(), c.pressed, true);
    frame::SetProgramActive(c.active);
    ImageBuilder b;
    b.Op(kSystemLib, {Sub(kSystemLib, c.member), VarRef(10), Value(0x10), Value(1)}).Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(script::GetVar(10), c.expected) << c.name;
    frame::SetProgramActive(true);
  }
}

TEST(StatusLibrariesTest, DiskFreeDividesInSixtyFourBits) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(kSystemLib, {Sub(kSystemLib, "_disk_free"), Str("C:\\"), VarRef(10), VarRef(11), Value(1048576)})
      .Op(kSystemLib, {Sub(kSystemLib, "_disk_free"), Str("C:\\"), VarRef(12), VarRef(13), Value(1)})
      .Op(0x000);
  engine.Run(b.bytes());
  struct statvfs fs;
  ASSERT_EQ(statvfs(".", &fs), 0);
  const std::int64_t mib = static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize) / 1048576;
  EXPECT_NEAR(script::GetVar(10), mib, 64);
  EXPECT_EQ(script::GetVar(11), 0);
  const std::int64_t bytes = (std::int64_t{script::GetVar(13)} << 32) | static_cast<std::uint32_t>(script::GetVar(12));
  EXPECT_NEAR(static_cast<double>(bytes / 1048576), static_cast<double>(mib), 64);
  EXPECT_TRUE(engine.Boxes().empty());
}

TEST(StatusLibrariesTest, NamedLocksAreSeenByTheirName) {
  test::TempFolder runtime;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  {
    test::Engine engine;
    ImageBuilder b;
    b.Op(kSystemLib, {Sub(kSystemLib, "_mutex_exists"), VarRef(10), Str("LOCK_A")})
        .Op(kSystemLib, {Sub(kSystemLib, "_mutex_own"), VarRef(11), Str("LOCK_A")})
        .Op(kSystemLib, {Sub(kSystemLib, "_mutex_exists"), VarRef(12), Str("LOCK_A")})
        .Op(kSystemLib, {Sub(kSystemLib, "_mutex_own"), VarRef(13), Str("LOCK_B")})
        .Op(kSystemLib, {Sub(kSystemLib, "_mutex_exists"), VarRef(14), Str("LOCK_A")})
        .Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(script::GetVar(10), 0);  // nobody held it
    EXPECT_EQ(script::GetVar(11), 0);  // taken
    EXPECT_EQ(script::GetVar(12), 1);  // held now, by us
    EXPECT_EQ(script::GetVar(13), 0);
    EXPECT_EQ(script::GetVar(14), 0);  // given up for LOCK_B
    frame::ReleaseInstanceLock();
  }
  if (old) {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST(StatusLibrariesTest, ActivationHandlingAndTheActiveFlag) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(kSystemLib, {Sub(kSystemLib, "_set_activation_handling"), Value(0)}).Op(0x000);
  engine.Run(b.bytes());
  frame::HandleHostEvent({platform::EventKind::Deactivate});
  EXPECT_TRUE(frame::ProgramActive());  // ignored while handling is off
  frame::RuntimeReset();
  frame::HandleHostEvent({platform::EventKind::Deactivate});
  EXPECT_FALSE(frame::ProgramActive());
  frame::SetProgramActive(true);
}

}  // namespace
}  // namespace sys

namespace sys {
namespace {

TEST(DebugLogTest, LinesAreFormattedAndTheLogStartsAgainWhenFull) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(0x0BB, {Str("x="), Value(255)}).Op(0x0BB, {Str("y="), Value(-1)}).Op(0x0BA, {Str("ログ")}).Op(0x000);
  engine.Run(b.bytes());
  ASSERT_EQ(DebugLogLines().size(), 3u);
  EXPECT_EQ(DebugLogLines()[0], "x=255(0X000000FF)");
  EXPECT_EQ(DebugLogLines()[1], "y=-1(0XFFFFFFFF)");
  EXPECT_EQ(platform::SjisToUtf8(DebugLogLines()[2]), "ログ");
  for (int i = 3; i < kDebugLines; ++i) DebugLog("line");
  EXPECT_EQ(DebugLogLines().size(), 1024u);
  DebugLog("the 1025th");
  ASSERT_EQ(DebugLogLines().size(), 1u);
  EXPECT_EQ(DebugLogLines()[0], "the 1025th");
}

}  // namespace
}  // namespace sys

namespace sys {
namespace {

TEST(StatusLibrariesTest, CoreRowsReadExactlyTheirOperandLetters) {
  for (std::string_view name : {"_find_window", "_show_window", "_activate_window", "_swap_pictures", "_debug_print",
                                "_debug_print_value", "_reg_exists", "_special_folder", "_system_param",
                                "_shell_execute"}) {
    const script::CommandInfo* row = script::FindCommandByName(name);
    ASSERT_TRUE(row && row->fn) << name;
    test::Engine engine;
    ImageBuilder b;
    b.Op(row->opcode, {OperandsFromLetters(row->operands)});
    const std::uint32_t length = b.Here();
    b.Op(0x000);
    script::SetLevelImage(0, script::MakeImage(b.bytes().data(), b.bytes().size()));
    script::SetIp(0);
    EXPECT_EQ(script::RunInstruction(row->fn), script::Flow::Continue) << name;
    EXPECT_EQ(script::Ip(), length) << name;
    EXPECT_TRUE(engine.Boxes().empty()) << name;
  }
}

}  // namespace
}  // namespace sys
