#include "script/calls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "base/error.h"
#include "frame/lifecycle.h"
#include "frame/tick.h"
#include "script/machine.h"
#include "script/variables.h"
#include "tests/support/game_folder.h"
#include "tests/support/script_builder.h"

namespace script {
namespace {

using test::Bytes;
using test::Dword;
using test::Expr;
using test::ImageBuilder;
using test::Str;
using test::Value;
using test::VarRef;

constexpr std::uint16_t kEnd = 0x001, kChangeSo4 = 0x017, kGosubText = 0x01D, kReturnText = 0x01E,
                        kSetMenuEvent = 0x027, kGetMenuCommand = 0x02A, kReturnEvent = 0x02B,
                        kReturnTextEvent = 0x02C, kSetExitEvent = 0x04F, kGetExitReason = 0x052,
                        kSetTimerEvent = 0x091, kSetTimerEventFile = 0x092, kClearTimerEvent = 0x093,
                        kSetTimerInterval = 0x094, kReturnTextDrop = 0x0D5, kCallFrame = 0x0E8,
                        kFrameEnd = 0x0E9, kReturnDrop = 0x0EA, kPush = 0x216, kPop = 0x217,
                        kPushRange = 0x218, kPopRange = 0x219, kGosub = 0x21B, kReturn = 0x21C,
                        kFor = 0x22E, kEndFor = 0x22F, kIf = 0x228, kEndIf = 0x22D,
                        kGosubValue = 0x241, kOnGosub = 0x243, kOnGosubText = 0x244, kLabel = 0x245,
                        kCallLib = 0x247, kLibLoaded = 0x248, kLoadLib = 0x249, kFreeLib = 0x24A;

constexpr std::uint32_t kTrace = 100;

// Statements are _label instructions whose number is an assignment.
Bytes Tr(std::int32_t digit) {
  return Expr().Var(kTrace).Var(kTrace).Const(10).Code(136).Const(digit).Code(139).Code(155).End();
}
Bytes Inc(std::uint32_t v) { return Expr().Var(v).Var(v).Const(1).Code(139).Code(155).End(); }
Bytes Set(std::uint32_t v, std::int32_t value) { return Expr().Var(v).Const(value).Code(155).End(); }

// The end of an idle loop that yields once per slice without entering a state: it pushes the
// loop's start and returns to it.
void Idle(ImageBuilder& b, std::uint32_t loop_start) {
  b.Op(kPush, {Value(static_cast<std::int32_t>(loop_start))}).Op(kReturnEvent);
}
void Idle(ImageBuilder& b) { Idle(b, b.Here()); }

const std::string kSuffix = " (TEST.SO4)";

// Scripts on disk: each test runs in a fresh folder of its own.
class CallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    m_previous = cwd;
    ASSERT_EQ(chdir(m_folder.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(m_previous.c_str()), 0); }
  void WriteScript(const std::string& name, const ImageBuilder& b) {
    m_folder.Write(name, test::LiteralContainer(b.bytes()));
  }

  test::TempFolder m_folder;
  std::string m_previous;
};

TEST_F(CallsTest, LabelCallsReturnBehindTheCall) {
  struct Case {
    const char* name;
    std::uint16_t opcode;
  };
  const Case cases[] = {{"gosub", kGosub}, {"gosub_value", kGosubValue}, {"on_gosub", kOnGosub}};
  for (const Case& c : cases) {
    ImageBuilder b;
    std::uint32_t target_at = 0;
    if (c.opcode == kGosub) {
      b.Op(kGosub, {Dword(0)});
      target_at = 4;
    } else if (c.opcode == kGosubValue) {
      b.Op(kGosubValue, {Value(0)});
      target_at = 5;
    } else {
      b.Op(kOnGosub, {Value(1), Dword(0), Dword(0)});
      target_at = 14;
    }
    b.Op(kLabel, {Tr(1)}).Op(kEnd);
    b.Patch(target_at, b.Here());
    b.Op(kLabel, {Tr(2)}).Op(kReturn);
    test::Engine engine;
    engine.Run(b.bytes());
    EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(GetVar(kTrace), 21) << c.name;
    EXPECT_EQ(SocDepth(), 0) << c.name;
  }
}

TEST_F(CallsTest, ACallEarnsAnExtraSlice) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(kGosub, {Dword(0)});
  SetLevelImage(0, MakeImage(b.bytes().data(), b.bytes().size()));
  SetIp(0);
  EXPECT_EQ(RunInstruction(&cmd::_gosub), Flow::Continue);
  EXPECT_EQ(ExtraSlices(), 1);
  EXPECT_EQ(SocDepth(), 1);
}

TEST_F(CallsTest, DataWordsAndRanges) {
  struct Case {
    const char* name;
    std::int32_t push_a, push_b, pop_a, pop_b;
  };
  const Case cases[] = {{"10..12", 10, 12, 10, 12}, {"given as 12, 10", 12, 10, 10, 12}, {"popped as 12, 10", 10, 12, 12, 10}};
  for (const Case& c : cases) {
    ImageBuilder b;
    b.Op(kLabel, {Set(10, 1)}).Op(kLabel, {Set(11, 2)}).Op(kLabel, {Set(12, 3)})
        .Op(kPushRange, {VarRef(static_cast<std::uint32_t>(c.push_a)), VarRef(static_cast<std::uint32_t>(c.push_b))})
        .Op(kPush, {Value(-7)})
        .Op(kLabel, {Set(10, 0)}).Op(kLabel, {Set(11, 0)}).Op(kLabel, {Set(12, 0)})
        .Op(kPop, {VarRef(1)})
        .Op(kPopRange, {VarRef(static_cast<std::uint32_t>(c.pop_a)), VarRef(static_cast<std::uint32_t>(c.pop_b))})
        .Op(kEnd);
    test::Engine engine;
    engine.Run(b.bytes());
    EXPECT_EQ(GetVar(1), -7) << c.name;
    EXPECT_EQ(GetVar(10), 1) << c.name;
    EXPECT_EQ(GetVar(11), 2) << c.name;
    EXPECT_EQ(GetVar(12), 3) << c.name;
    EXPECT_EQ(SocDepth(), 0) << c.name;
  }
}

TEST_F(CallsTest, StackLimits) {
  auto pushes = [](std::int32_t count) {
    ImageBuilder b;
    b.Op(kFor, {VarRef(1), Value(1), Value(count), Value(1)}).Op(kPush, {Expr().Var(1).End()})
        .Op(kEndFor, {Bytes(16, 0)}).Op(kEnd);
    return b.bytes();
  };
  struct Case {
    const char* name;
    Bytes image;
    std::vector<std::string> boxes;
    int depth;
  };
  const std::string overflow = "SocStack が overflow しました" + kSuffix;
  const Case cases[] = {
      {"8192 words fit", pushes(8192), {}, 8192},
      {"the 8193rd does not", pushes(8193), {overflow}, 8192},
      {"return from an empty stack", ImageBuilder().Op(kReturn).Op(kEnd).bytes(), {overflow}, 0},
      {"pop from an empty stack", ImageBuilder().Op(kPop, {VarRef(1)}).Op(kEnd).bytes(), {overflow}, 0},
      {"pop_range past the bottom", ImageBuilder().Op(kPush, {Value(1)}).Op(kPopRange, {VarRef(1), VarRef(2)}).Op(kEnd).bytes(),
       {overflow}, 0},
      {"return_text at level 0", ImageBuilder().Op(kPush, {Value(0)}).Op(kReturnText).Op(kEnd).bytes(),
       {"gosub text の stack が足りません" + kSuffix}, 1},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    engine.Run(c.image);
    EXPECT_TRUE(base::StopRequested()) << c.name;
    EXPECT_EQ(engine.BoxTexts(), c.boxes) << c.name;
    EXPECT_EQ(SocDepth(), c.depth) << c.name;
  }
}

TEST_F(CallsTest, GosubTextRunsAFileInANewLevel) {
  ImageBuilder sub;
  sub.Op(kLabel, {Set(1, 42)}).Op(kReturnText);
  WriteScript("SUB.SO4", sub);
  ImageBuilder b;
  b.Op(kGosubText, {Str("SUB.SO4")}).Op(kLabel, {Tr(1)}).Op(kGosubText, {Str("SUB.SO4")}).Op(kLabel, {Tr(2)}).Op(kEnd);
  test::Engine engine;
  engine.Run(b.bytes());
  EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(GetVar(1), 42);
  EXPECT_EQ(GetVar(kTrace), 12);
  EXPECT_EQ(CurrentLevel(), 0);
  EXPECT_EQ(LevelImage(1), nullptr);
  EXPECT_EQ(SocDepth(), 0);
}

TEST_F(CallsTest, OnGosubTextCallsTheNamedEntry) {
  ImageBuilder a;
  a.Op(kLabel, {Tr(1)}).Op(kReturnText);
  WriteScript("A.SO4", a);
  ImageBuilder second;
  second.Op(kLabel, {Tr(2)}).Op(kReturnText);
  WriteScript("B.SO4", second);
  ImageBuilder b;
  b.Op(kOnGosubText, {Value(1), Dword(0), Dword(0)}).Op(kLabel, {Tr(3)}).Op(kEnd);
  const std::uint32_t names = b.Here() + 4;
  b.Op(0x1000, {Str("A.SO4"), Str("B.SO4")});
  b.Patch(10, names);
  b.Patch(14, names + 6);
  test::Engine engine;
  engine.Run(b.bytes());
  EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(GetVar(kTrace), 23);
}

TEST_F(CallsTest, ScriptFileFailures) {
  // Names are expanded before use; the level message quotes the name as written.
  ImageBuilder recursive;
  recursive.Op(kGosubText, {Str("REC$A1.SO4")});
  WriteScript("REC1.SO4", recursive);
  struct Case {
    const char* name;
    Bytes image;
    std::string last_box;
    int level;
  };
  ImageBuilder missing_entry;
  missing_entry.Op(kOnGosubText, {Value(0), Dword(0)}).Op(kEnd);
  missing_entry.Patch(10, missing_entry.Here() + 4);
  missing_entry.Op(0x1000, {Str("NONE.SO4")});
  const Case cases[] = {
      {"missing file", ImageBuilder().Op(kGosubText, {Str("MISSING$A2.SO4")}).Op(kEnd).bytes(),
       "MISSING2.SO4(so4 file) を _gosub_text しようとしましたが読み込めません" + kSuffix, 0},
      {"the 256th level", ImageBuilder().Op(kGosubText, {Str("REC$A1.SO4")}).Op(kEnd).bytes(),
       "REC$A1.SO4 を呼び出しましたが gosub text の stack が足りません" + kSuffix, 255},
      {"missing file by table", missing_entry.bytes(), "so4 file が読み込めません" + kSuffix, 0},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    engine.Run(c.image);
    EXPECT_TRUE(base::StopRequested()) << c.name;
    ASSERT_FALSE(engine.BoxTexts().empty()) << c.name;
    EXPECT_EQ(engine.BoxTexts().back(), c.last_box) << c.name;
    EXPECT_EQ(CurrentLevel(), c.level) << c.name;
  }
}

TEST_F(CallsTest, LibrariesStayLoadedAcrossCalls) {
  ImageBuilder lib;
  lib.Op(kLabel, {Inc(1)}).Op(kReturnText);
  WriteScript("LIB7.SO4", lib);
  ImageBuilder b;
  b.Op(kLabel, {Set(9, 7)}).Op(kLoadLib, {Value(5), Str("LIB$AR9.SO4")}).Op(kLibLoaded, {VarRef(2), Value(5)})
      .Op(kCallLib, {Value(5)}).Op(kLabel, {Tr(1)}).Op(kCallLib, {Value(5)}).Op(kLabel, {Tr(2)})
      .Op(kLibLoaded, {VarRef(3), Value(5)}).Op(kFreeLib, {Value(5)}).Op(kLibLoaded, {VarRef(4), Value(5)})
      .Op(kFreeLib, {Value(5)}).Op(kEnd);
  test::Engine engine;
  engine.Run(b.bytes());
  EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(GetVar(1), 2);
  EXPECT_EQ(GetVar(kTrace), 12);
  EXPECT_EQ(GetVar(2), 1);
  EXPECT_EQ(GetVar(3), 1);
  EXPECT_EQ(GetVar(4), 0);
  EXPECT_EQ(CurrentLevel(), 0);
}

// Images of the same layout, one after the other in the same level or library slot (the same
// image object each time): each runs with its own bytes, not with what the one before left.
TEST_F(CallsTest, ALevelOrSlotLoadedAgainRunsTheNewImage) {
  for (const char* name : {"A.SO4", "B.SO4"}) {
    ImageBuilder script;
    script.Op(kLabel, {Tr(name[0] == 'A' ? 1 : 2)}).Op(kLabel, {Tr(name[0] == 'A' ? 3 : 4)}).Op(kReturnText);
    WriteScript(name, script);
  }
  ImageBuilder files;
  files.Op(kGosubText, {Str("A.SO4")}).Op(kGosubText, {Str("B.SO4")}).Op(kEnd);
  ImageBuilder libraries;
  libraries.Op(kLoadLib, {Value(5), Str("A.SO4")}).Op(kCallLib, {Value(5)}).Op(kCallLib, {Value(5)})
      .Op(kLoadLib, {Value(5), Str("B.SO4")}).Op(kCallLib, {Value(5)}).Op(kEnd);
  struct Case {
    const char* name;
    Bytes image;
    std::int32_t trace;
  };
  const Case cases[] = {{"script files at level 1", files.bytes(), 1324},
                        {"libraries in slot 5", libraries.bytes(), 131324}};
  for (const Case& c : cases) {
    test::Engine engine;
    engine.Run(c.image);
    EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(GetVar(kTrace), c.trace) << c.name;
  }
}

TEST_F(CallsTest, LibraryFailures) {
  ImageBuilder frees_itself;
  frees_itself.Op(kFreeLib, {Value(5)}).Op(kReturnText);
  WriteScript("FREES.SO4", frees_itself);
  ImageBuilder reloads_itself;
  reloads_itself.Op(kLoadLib, {Value(5), Str("FREES.SO4")}).Op(kReturnText);
  WriteScript("RELOADS.SO4", reloads_itself);
  struct Case {
    const char* name;
    Bytes image;
    std::string last_box;
  };
  auto load_and_call = [](const char* file) {
    return ImageBuilder().Op(kLoadLib, {Value(5), Str(file)}).Op(kCallLib, {Value(5)}).Op(kEnd).bytes();
  };
  const Case cases[] = {
      {"slot 1024", ImageBuilder().Op(kCallLib, {Value(1024)}).Op(kEnd).bytes(), "lib 番号が異常です(1024)"},
      {"slot -1", ImageBuilder().Op(kLibLoaded, {VarRef(1), Value(-1)}).Op(kEnd).bytes(), "lib 番号が異常です(-1)"},
      {"free slot 2000", ImageBuilder().Op(kFreeLib, {Value(2000)}).Op(kEnd).bytes(), "lib 番号が異常です(2000)"},
      {"empty slot", ImageBuilder().Op(kCallLib, {Value(3)}).Op(kEnd).bytes(), "lib が登録されていません"},
      {"unreadable file", ImageBuilder().Op(kLoadLib, {Value(3), Str("NOLIB.SO4")}).Op(kEnd).bytes(),
       "NOLIB.SO4 がライブラリーとして読み込めません"},
      {"a running library frees itself", load_and_call("FREES.SO4"), "実行中の lib は解放できません(5)"},
      {"a running library reloads its slot", load_and_call("RELOADS.SO4"), "実行中の lib は解放できません(5)"},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    engine.Run(c.image);
    EXPECT_TRUE(base::StopRequested()) << c.name;
    ASSERT_FALSE(engine.BoxTexts().empty()) << c.name;
    EXPECT_EQ(engine.BoxTexts().back(), c.last_box + kSuffix) << c.name;
  }
}

TEST_F(CallsTest, CallFrameBuildsAndUnwindsTheFrame) {
  // _call_frame with frame variable 20 (= 5000), size 10, arguments: value 11, value
  // (v40 := v40 + 1), result variable 30.
  const Bytes bump = Inc(40);
  ImageBuilder inner;
  inner.Op(kFrameEnd, {Dword(0), VarRef(20), Value(10), {0}, Value(11), {0}, bump, {1}, VarRef(30)});
  ImageBuilder b;
  b.Op(kLabel, {Set(20, 5000)}).Op(kLabel, {Set(30, 3)});
  const std::uint32_t call = b.Here();
  b.Op(kCallFrame, {inner.bytes()}).Op(kLabel, {Tr(1)}).Op(kEnd);
  b.Patch(call + 8, b.Here());
  b.Op(kLabel, {Expr().Var(21).Var(20).Code(155).End()})  // the frame variable inside
      .Op(kLabel, {Expr().Var(22).Var(4998).Code(155).End()})
      .Op(kLabel, {Set(4990, 77)})  // the result at the frame position
      .Op(kReturn);
  test::Engine engine;
  engine.Run(b.bytes());
  EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(GetVar(5000), 11);
  EXPECT_EQ(GetVar(4999), 1);   // v40 after its first evaluation
  EXPECT_EQ(GetVar(22), 3);     // a tag-1 entry passes the variable's value in
  EXPECT_EQ(GetVar(21), 4990);
  EXPECT_EQ(GetVar(20), 5000);
  EXPECT_EQ(GetVar(40), 2);     // value arguments run again at the return
  EXPECT_EQ(GetVar(30), 77);
  EXPECT_EQ(GetVar(kTrace), 1);
  EXPECT_EQ(SocDepth(), 0);
}

TEST_F(CallsTest, ChangeSo4ResetsTheCallsAndRestarts) {
  ImageBuilder next;
  next.Op(kLabel, {Set(1, 9)}).Op(kEnd);
  WriteScript("NEXT.SO4", next);
  test::Engine engine;
  ImageBuilder b;
  b.Op(kChangeSo4, {Str("NEXT.SO4")});
  SetLevelImage(0, MakeImage(b.bytes().data(), b.bytes().size()));
  SetIp(0);
  RegisterEventLabel(ScriptEvent::Menu, 0);
  RegisterEventFile(ScriptEvent::Timer, "T.SO4");
  SocPush(1);
  base::StatePush(4);
  EXPECT_EQ(RunInstruction(&cmd::_change_so4), Flow::Continue);
  EXPECT_EQ(MainScriptName(), "NEXT.SO4");
  EXPECT_EQ(SocDepth(), 0);
  EXPECT_FALSE(EventRegistered(ScriptEvent::Menu));
  EXPECT_TRUE(EventRegistered(ScriptEvent::Timer));
  EXPECT_EQ(base::StateDepthNow(), 0);
  EXPECT_EQ(Ip(), 0u);
  ClearEvent(ScriptEvent::Timer);  // T.SO4 does not exist
  engine.Continue(5);
  EXPECT_EQ(GetVar(1), 9);
}

TEST_F(CallsTest, ChangeSo4ToAMissingScriptStops) {
  test::Engine missing;
  missing.Run(ImageBuilder().Op(kChangeSo4, {Str("NOPE.SO4")}).bytes());
  ASSERT_FALSE(missing.BoxTexts().empty());
  EXPECT_EQ(missing.BoxTexts().back(), "NOPE.SO4(so4 file) が読み込めません (NOPE.SO4)");
}

TEST_F(CallsTest, EventReturnsRestoreTheInterruptedState) {
  struct Case {
    const char* name;
    Bytes image;
    Handler handler;
    int level;  // the level the return starts from
    int depth_after;
  };
  const Case cases[] = {
      {"return_event pops one state", ImageBuilder().Op(kReturnEvent).bytes(), &cmd::_return_event, 0, 2},
      {"return_drop drops n", ImageBuilder().Op(kReturnDrop, {Value(2)}).bytes(), &cmd::_return_drop, 0, 1},
      {"return_text_event pops one", ImageBuilder().Op(kReturnTextEvent).bytes(), &cmd::_return_text_event, 1, 2},
      {"return_text_drop drops n", ImageBuilder().Op(kReturnTextDrop, {Value(3)}).bytes(), &cmd::_return_text_drop, 1, 0},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    const Bytes caller = ImageBuilder().Op(kEnd).Op(kEnd).bytes();
    SetLevelImage(0, MakeImage(caller.data(), caller.size()));
    SetLevelImage(c.level, MakeImage(c.image.data(), c.image.size()));
    SetCurrentLevel(c.level);
    SetIp(0);
    SocPush(4);
    base::StatePush(4);
    base::StatePush(6);
    base::StatePush(0);
    EXPECT_EQ(RunInstruction(c.handler), Flow::Yield) << c.name;
    EXPECT_EQ(base::StateDepthNow(), c.depth_after) << c.name;
    EXPECT_EQ(CurrentLevel(), 0) << c.name;
    EXPECT_EQ(Ip(), 4u) << c.name;
    EXPECT_EQ(LevelImage(1), nullptr) << c.name;
  }
}

TEST_F(CallsTest, TimerEventsFireEveryIntervalPlusOneTicks) {
  // The handler records the idle loop's pass count at each firing in v300, v301, ...
  struct Case {
    const char* name;
    std::int32_t interval;
    int ticks;
    std::vector<std::int32_t> passes;
  };
  const Case cases[] = {
      {"every tick", 0, 8, {2, 2, 2, 2, 2, 2}},
      {"every fourth tick", 3, 20, {5, 8, 11, 14}},
  };
  for (const Case& c : cases) {
    ImageBuilder b;
    b.Op(kSetTimerInterval, {Value(c.interval)});
    const std::uint32_t set_event = b.Here();
    b.Op(kSetTimerEvent, {Dword(0)});
    const std::uint32_t idle = b.Here();
    b.Op(kLabel, {Inc(2)});
    Idle(b, idle);
    b.Patch(set_event + 4, b.Here());
    // v[300 + v1] := v2
    b.Op(kLabel, {Expr().Var(1).Const(300).Code(139).Code(135).Var(2).Code(155).End()}).Op(kLabel, {Inc(1)})
        .Op(kReturnEvent);
    test::Engine engine;
    engine.Run(b.bytes(), c.ticks);
    EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(GetVar(1), static_cast<std::int32_t>(c.passes.size())) << c.name;
    for (std::size_t i = 0; i < c.passes.size(); ++i) {
      EXPECT_EQ(GetVar(300 + static_cast<std::int64_t>(i)), c.passes[i]) << c.name << " firing " << i;
    }
  }
}

TEST_F(CallsTest, TimerEventFromAFileRunsInANewLevel) {
  ImageBuilder handler;
  handler.Op(kLabel, {Inc(1)}).Op(kLabel, {Expr().Var(3).Const(0).Code(139).End()}).Op(kReturnTextEvent);
  WriteScript("TIMER.SO4", handler);
  ImageBuilder b;
  b.Op(kSetTimerEventFile, {Str("TIMER.SO4")});
  Idle(b);
  test::Engine engine;
  engine.Run(b.bytes(), 5);
  EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(GetVar(1), 3);  // ticks 3, 4 and 5
  EXPECT_EQ(CurrentLevel(), 0);
  EXPECT_EQ(LevelImage(1), nullptr);
  EXPECT_EQ(base::StateDepthNow(), 0);
  EXPECT_EQ(SocDepth(), 0);
}

TEST_F(CallsTest, FastModeRunsPassAfterPassInOneTick) {
  // Five passes of a loop that yields without entering a state, then the end (0x000: 0x001
  // would end the _if's scan).
  ImageBuilder b;
  b.Op(kLabel, {Inc(1)}).Op(kIf, {Expr().Var(1).Const(5).Code(143).End()}).Op(0x000).Op(kEndIf);
  const Bytes loop_start = Value(0);
  b.Op(kPush, {loop_start}).Op(kReturnEvent);
  for (bool fast : {false, true}) {
    test::Engine engine;
    SetFastMode(fast);
    const int ticks = engine.Run(b.bytes(), 10);
    EXPECT_EQ(GetVar(1), 5) << fast;
    EXPECT_EQ(ticks, fast ? 1 : 5) << fast;
  }
}

TEST_F(CallsTest, MenuCommandsReachTheMenuEvent) {
  ImageBuilder b;
  b.Op(kSetMenuEvent, {Dword(0)});
  Idle(b);
  b.Patch(4, b.Here());
  b.Op(kGetMenuCommand, {VarRef(5)}).Op(kLabel, {Inc(1)}).Op(kReturnEvent);
  test::Engine engine;
  engine.Run(b.bytes(), 2);
  EXPECT_TRUE(MenuCommandEvent(0xFFFE));
  EXPECT_EQ(base::CurrentState(), 0u);
  EXPECT_EQ(base::StateDepthNow(), 1);
  engine.Continue(1);
  EXPECT_EQ(GetVar(5), 0xFFFE);
  EXPECT_EQ(GetVar(1), 1);
  EXPECT_EQ(base::StateDepthNow(), 0);

  test::Engine unregistered;
  ImageBuilder idle;
  Idle(idle);
  unregistered.Run(idle.bytes(), 1);
  EXPECT_FALSE(MenuCommandEvent(0xFFFD));
  EXPECT_EQ(LastMenuCommand(), 0xFFFDu);
  EXPECT_EQ(SocDepth(), 0);
}

TEST_F(CallsTest, LabelEventsBelongToTheirImage) {
  // A label registered by a called script goes with that script; one registered by the main
  // script waits while another image runs.
  ImageBuilder sub;
  sub.Op(kSetTimerEvent, {Dword(0)}).Op(kReturnText);
  WriteScript("SUB.SO4", sub);
  ImageBuilder idle_sub;
  Idle(idle_sub);
  WriteScript("IDLE.SO4", idle_sub);
  {
    test::Engine engine;
    ImageBuilder b;
    b.Op(kGosubText, {Str("SUB.SO4")});
    Idle(b);
    engine.Run(b.bytes(), 1);
    EXPECT_EQ(CurrentLevel(), 0);
    EXPECT_FALSE(EventRegistered(ScriptEvent::Timer));
  }
  {
    test::Engine engine;
    ImageBuilder b;
    b.Op(kSetMenuEvent, {Dword(0)}).Op(kGosubText, {Str("IDLE.SO4")});
    engine.Run(b.bytes(), 2);
    EXPECT_EQ(CurrentLevel(), 1);
    EXPECT_FALSE(MenuCommandEvent(0xFFFE));
    EXPECT_EQ(SocDepth(), 1);  // only the _gosub_text's return
    EXPECT_TRUE(EventRegistered(ScriptEvent::Menu));
  }
}

TEST_F(CallsTest, EventCallFailuresStop) {
  struct Case {
    const char* name;
    bool file;
    int level;
    int depth;
    std::uint32_t label;
    std::string box;
  };
  const Case cases[] = {
      {"stack full", false, 0, kSocDepth, 0, "SocStack が overflow しました"},
      {"file not readable", true, 0, 0, 0, "so4 file が読み込めません"},
      {"no level left", true, 255, 0, 0, "gosub text の stack が足りません"},
      {"label outside the image", false, 0, 0, 100, "スクリプトのジャンプ先が範囲外です(100)"},
  };
  for (const Case& c : cases) {
    test::Engine engine;
    const Bytes image = ImageBuilder().Op(kEnd).bytes();
    SetLevelImage(c.level, MakeImage(image.data(), image.size()));
    SetCurrentLevel(c.level);
    SetSocDepth(c.depth);
    if (c.file) {
      RegisterEventFile(ScriptEvent::Timer, "NOPE.SO4");
    } else {
      RegisterEventLabel(ScriptEvent::Timer, c.label);
    }
    EXPECT_FALSE(TimerEventStep()) << c.name;
    EXPECT_TRUE(base::StopRequested()) << c.name;
    ASSERT_FALSE(engine.BoxTexts().empty()) << c.name;
    EXPECT_EQ(engine.BoxTexts().back(), c.box + kSuffix) << c.name;
  }
}

TEST_F(CallsTest, RegistrationsAcrossEndAndReset) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(kSetMenuEvent, {Dword(0)}).Op(kSetTimerEventFile, {Str("T.SO4")}).Op(kSetExitEvent, {Dword(0)})
      .Op(kGetExitReason, {VarRef(1)}).Op(kEnd);
  SetVar(1, 5);
  engine.Run(b.bytes());
  EXPECT_EQ(GetVar(1), 0);
  // _end clears the menu, timer and input events; the exit event stays.
  EXPECT_FALSE(EventRegistered(ScriptEvent::Menu));
  EXPECT_FALSE(EventRegistered(ScriptEvent::Timer));
  EXPECT_TRUE(EventRegistered(ScriptEvent::Exit));

  // The reset keeps file registrations only.
  RegisterEventLabel(ScriptEvent::Menu, 0);
  RegisterEventFile(ScriptEvent::Timer, "T.SO4");
  RegisterEventLabel(ScriptEvent::Input, 0);
  SuspendInputEvent();
  RegisterEventFile(ScriptEvent::Input, "I.SO4");
  SocPush(3);
  frame::RuntimeReset();
  EXPECT_EQ(SocDepth(), 0);
  EXPECT_FALSE(EventRegistered(ScriptEvent::Menu));
  EXPECT_TRUE(EventRegistered(ScriptEvent::Timer));
  EXPECT_TRUE(EventRegistered(ScriptEvent::Input));
  ResumeInputEvent();  // the saved label went with the reset
  EXPECT_FALSE(EventRegistered(ScriptEvent::Input));

  ImageBuilder clear;
  clear.Op(kClearTimerEvent).Op(kEnd);
  RegisterEventFile(ScriptEvent::Timer, "T.SO4");
  SetLevelImage(0, MakeImage(clear.bytes().data(), clear.bytes().size()));
  SetIp(0);
  RunInstruction(&cmd::_clear_timer_event);
  EXPECT_FALSE(EventRegistered(ScriptEvent::Timer));
}

}  // namespace
}  // namespace script
