#include "text/message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/error.h"
#include "frame/input.h"
#include "graphics/anime.h"
#include "graphics/graphics_fixture.h"
#include "platform/text_codec.h"
#include "script/variables.h"
#include "system/status.h"
#include "tests/support/fonts.h"
#include "text/glyphs.h"

namespace text {
namespace {

using graphics::testing::GraphicsEngine;
using graphics::testing::Opcode;
using graphics::testing::V;
using test::Bytes;
using test::ImageBuilder;
using test::Str;

// A screen of 64 x 48 with a message area over the whole of it (or a given part); the
// metrics of the installed font are measured, not assumed.
class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlyphs();
    if (!platform::JapaneseFontInstalled()) GTEST_SKIP() << "no font with Japanese characters is installed";
    script::SetVar(kVarTextStyle, 8);  // plain, no widening: advances are the font's own
    a_ = MeasureChar(Sjis("あ").c_str());
  }
  void TearDown() override { ResetGlyphs(); }
  // Ready for another run after a script ended with _end.
  void Again() {
    base::ResetErrors();
    frame::ResetInput();
  }
  static std::string Sjis(const char* utf8) { return platform::Utf8ToSjis(utf8); }
  // _set_mes_area 0, x, y, w, h and then `body`; ends with _let 100 := 1, _end.
  Bytes Script(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, const std::function<void(ImageBuilder&)>& body) {
    ImageBuilder b;
    b.Op(Opcode("_set_mes_area"), {V(0), V(x), V(y), V(w), V(h)});
    body(b);
    b.Op(Opcode("_let"), {test::VarRef(100), V(1)});
    b.Op(0x000);
    return b.bytes();
  }
  graphics::GraphicWindow& Screen() { return graphics::Window(0); }
  // A left click at (x, y) of the main window, through the host's events.
  void Click(std::int32_t x = 5, std::int32_t y = 5) {
    platform::Host& host = engine_.host();
    platform::HeadlessSetKey(host, 1, true);
    frame::RouteInputEvent({platform::EventKind::MouseDown, 0, x, y, 1});
    platform::HeadlessSetKey(host, 1, false);
    frame::RouteInputEvent({platform::EventKind::MouseUp, 0, x, y, 1});
  }
  void Key(int code) {
    frame::RouteInputEvent({platform::EventKind::KeyDown, 0, 0, 0, code});
    frame::RouteInputEvent({platform::EventKind::KeyUp, 0, 0, 0, code});
  }
  GraphicsEngine engine_;
  CharMetrics a_;
};

TEST_F(MessageTest, SpeedZeroPrintsAtOnceAndGoesOn) {
  engine_.Run(Script(0, 0, 64, 48, [](ImageBuilder& b) { b.Op(Opcode("_mes"), {V(0), Str("あいう")}); }), 1);
  EXPECT_EQ(script::GetVar(100), 1);
  EXPECT_EQ(Screen().text_x, 3 * a_.w);
  EXPECT_EQ(base::CurrentState(), 0u);
}

TEST_F(MessageTest, SpeedsPrintCharactersPerTick) {
  struct Case {
    std::int32_t speed;
    std::vector<int> chars_after_tick;  // characters printed after ticks 1, 2, ...
  };
  const Case cases[] = {
      {6, {2, 4, 6, 7, 7}},
      {10, {1, 1, 1, 1, 2, 2, 2, 2, 3}},
  };
  for (const Case& c : cases) {
    script::SetVar(kVarMessageSpeed, c.speed);
    script::SetVar(kVarTextStyle, 8);
    Again();
    Screen().text_x = 0;
    // Narrow characters, so all fit on one line.
    engine_.Run(Script(0, 0, 64, 48, [](ImageBuilder& b) { b.Op(Opcode("_mes"), {V(0), Str("abcdefg")}); }), 0);
    const std::int32_t advance = MeasureChar("a").w;
    for (std::size_t t = 0; t < c.chars_after_tick.size(); ++t) {
      engine_.Continue(1);
      EXPECT_EQ(Screen().text_x, c.chars_after_tick[t] * advance) << "speed " << c.speed << " tick " << t + 1;
    }
  }
}

TEST_F(MessageTest, ClickWaitsEndByClickEnterOrEnabledKeys) {
  struct Case {
    const char* name;
    int enabled_entry;  // advance-key entry set to 1 first; 0 none
    int input;          // 1 left click, 2 right click, else a key code
    bool advances;
  };
  const Case cases[] = {
      {"left click", 0, 1, true},
      {"right click without its entry", 0, 2, false},
      {"right click with its entry", 2, 2, true},
      {"Enter", 0, 0x0D, true},
      {"Space", 0, 0x20, true},
      {"Escape without its entry", 0, 0x1B, false},
      {"F1 with its entry", 0x70, 0x70, true},
      {"keypad 0 by Escape's entry", 0x1B, 0x60, true},
      {"keypad 2 by Down's entry", 0x28, 0x62, true},
      {"keypad 2 without", 0x25, 0x62, false},
  };
  for (const Case& c : cases) {
    Again();
    script::SetVar(100, 0);
    const int entry = c.enabled_entry;
    ImageBuilder b;
    b.Op(Opcode("_set_mes_area"), {V(0), V(0), V(0), V(64), V(48)});
    if (entry) b.Op(0x0E0, {test::Byte(15), V(entry), V(1)});
    b.Op(Opcode("_mes"), {V(0), Str("あ$H0い")});
    b.Op(Opcode("_let"), {test::VarRef(100), V(1)});
    b.Op(0x000);
    engine_.Run(b.bytes(), 1);
    ASSERT_EQ(base::CurrentState(), kStateClickWait) << c.name;
    if (c.input == 1) {
      Click();
    } else if (c.input == 2) {
      platform::HeadlessSetKey(engine_.host(), 2, true);
      frame::RouteInputEvent({platform::EventKind::MouseDown, 0, 5, 5, 2});
      platform::HeadlessSetKey(engine_.host(), 2, false);
      frame::RouteInputEvent({platform::EventKind::MouseUp, 0, 5, 5, 2});
    } else {
      Key(c.input);
    }
    engine_.Continue(3);
    EXPECT_EQ(script::GetVar(100), c.advances ? 1 : 0) << c.name;
    if (c.advances) {
      EXPECT_EQ(AdvanceCause(), static_cast<std::uint32_t>(c.input)) << c.name;
    }
  }
}

TEST_F(MessageTest, FullPageWaitsThenClearsAndGoesOnAtTheTop) {
  // Two lines of two characters; the fifth character starts the second page.
  const std::int32_t w = 2 * a_.w, h = 2 * a_.h;
  script::SetVar(kVarMessageSpeed, 0);
  graphics::Window(0).text_clear_colour = 7;
  engine_.Run(Script(4, 2, w, h, [](ImageBuilder& b) { b.Op(Opcode("_mes"), {V(0), Str("あいうえお")}); }), 1);
  ASSERT_EQ(base::CurrentState(), kStateClickWait);
  EXPECT_EQ(Screen().text_y, 2 + 2 * a_.h);  // moved below the last line already
  Click();
  // The area was cleared with the clear colour and printing resumed at the top.
  EXPECT_EQ(Screen().picture.At(4 + w - 1, 2 + h - 1)[0], 7);
  engine_.Continue(1);
  EXPECT_EQ(Screen().text_x, 4 + a_.w);
  EXPECT_EQ(Screen().text_y, 2);
  engine_.Continue(2);
  EXPECT_EQ(script::GetVar(100), 1);
}

TEST_F(MessageTest, OverflowIsReportedWhenTheFirstStepEndsInAWait) {
  struct Case {
    const char* name;
    std::int32_t speed;
    const char* text;
    bool check_on, reported;
  };
  const Case cases[] = {
      {"a full page at once", 0, "あいうえお", true, true},
      {"a click wait at once", 0, "あ$H0い", true, true},
      {"the same with the check off", 0, "あ$H0い", false, false},
      {"a text that fits", 0, "あい", true, false},
      {"a click wait in a later step", 10, "あ$H0い", true, false},
  };
  const std::string overflow = Sjis("メッセージのオーバーフローです。(_mes)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Again();
    Screen().text_x = Screen().text_y = 0;
    sys::SetEngineSwitch(3, c.check_on ? 1 : 0);
    script::SetVar(kVarMessageSpeed, c.speed);
    const std::size_t boxes_before = platform::HeadlessBoxes(engine_.host()).size();
    const char* text = c.text;
    engine_.Run(Script(0, 0, 2 * a_.w, 2 * a_.h, [text](ImageBuilder& b) { b.Op(Opcode("_mes"), {V(0), Str(text)}); }), 1);
    const auto& boxes = platform::HeadlessBoxes(engine_.host());
    ASSERT_EQ(boxes.size(), boxes_before + (c.reported ? 1 : 0));
    if (c.reported) {
      // ErrorBox names the script after the text.
      EXPECT_EQ(boxes.back().text.rfind(platform::SjisToUtf8(overflow), 0), 0u) << boxes.back().text;
      EXPECT_EQ(boxes.back().flags, platform::box::kIconExclamation);
      // The message still waits for its advance.
      EXPECT_EQ(base::CurrentState(), kStateClickWait);
    }
  }
  sys::ResetStatus();
}

TEST_F(MessageTest, TimedWaitResumesAfterItsTime) {
  engine_.Run(Script(0, 0, 64, 48, [](ImageBuilder& b) { b.Op(Opcode("_mes"), {V(0), Str("あ$W500い")}); }), 1);
  EXPECT_EQ(base::CurrentState(), 4u);
  EXPECT_EQ(Screen().text_x, a_.w);
  const std::uint32_t start = engine_.host().Millis();
  int ticks = 0;
  while (Screen().text_x == a_.w && ticks < 40) ticks += engine_.Continue(1);
  EXPECT_GE(engine_.host().Millis() - start, 500u - 55u);
  EXPECT_LE(engine_.host().Millis() - start, 500u + 2 * 55u);
  EXPECT_EQ(Screen().text_x, 2 * a_.w);
}

TEST_F(MessageTest, LayoutCodes) {
  const std::int32_t dollar = MeasureChar("$").w, dash = MeasureChar("-").w;
  struct Expect {
    const char* text;
    std::int32_t start_x, tab, want_x, want_line;  // want_line: lines moved down
  };
  const Expect cases[] = {
      {"$$", 10, 0, 10 + dollar, 0},
      {"$-", 10, 0, 10 + dash, 0},
      {"$.$o", 10, 0, 10, 0},
      {"_", 55, 40, 90, 0},  // text left 10: tabs stop at 50, 90, ...
      {"_", 50, 40, 50, 0},
      {"_", 55, 0, 55, 0},
      {"-a", 30, 0, 10 + MeasureChar("a").w, 1},
  };
  for (const Expect& c : cases) {
    Again();
    ImageBuilder b;
    b.Op(Opcode("_set_mes_area"), {V(0), V(10), V(0), V(54), V(48)});
    b.Op(Opcode("_set_mes_tab"), {V(0), V(c.tab)});
    b.Op(Opcode("_set_window_value"), {V(0), V(11), V(c.start_x)});  // the text cursor's x
    b.Op(Opcode("_mes"), {V(0), Str(c.text)});
    b.Op(0x000);
    engine_.Run(b.bytes(), 1);
    EXPECT_EQ(Screen().text_x, c.want_x) << c.text;
    EXPECT_EQ(Screen().text_y, c.want_line * MeasureChar("-").h) << c.text;
  }
}

TEST_F(MessageTest, StyleCodesLastUntilTheMessageEnds) {
  script::SetVar(kVarTextColour, 255);
  engine_.Run(Script(0, 0, 64, 48, [](ImageBuilder& b) {
    b.Op(Opcode("_mes"), {V(0), Str("$C0=5あ")});
    b.Op(Opcode("_let"), {test::VarRef(101), test::VarRef(kVarTextColour)});
  }), 2);
  EXPECT_EQ(script::GetVar(101), 255);
  // The character itself was drawn in colour 5.
  bool five = false;
  for (int y = 0; y < a_.h; ++y) {
    for (int x = 0; x < a_.w; ++x) five = five || Screen().picture.At(x, y)[0] == 5;
  }
  EXPECT_TRUE(five);
}

TEST_F(MessageTest, HangingMarginTakesPunctuationOnly) {
  // A line of three characters plus a margin of one: the fourth character wraps unless it
  // is full-width punctuation.
  struct Case {
    const char* text;
    bool wraps;
  };
  const Case cases[] = {{"あいう。", false}, {"あいうえ", true}};
  for (const Case& c : cases) {
    Again();
    ImageBuilder b;
    b.Op(Opcode("_set_mes_area"), {V(0), V(0), V(0), V(4 * a_.w), V(48)});
    b.Op(Opcode("_set_mes_margin"), {V(0), V(a_.w)});
    b.Op(Opcode("_mes"), {V(0), Str(c.text)});
    b.Op(0x000);
    engine_.Run(b.bytes(), 1);
    EXPECT_EQ(Screen().text_y, c.wraps ? a_.h : 0) << c.text;
  }
}

TEST_F(MessageTest, FlushDrawsOnlyTheFirstArea) {
  engine_.Run(Script(0, 0, 2 * a_.w, a_.h, [](ImageBuilder& b) {
    b.Op(0x0E7, {test::Byte(0), V(0), Str("あいうえおかきくけこ")});
  }), 1);
  EXPECT_EQ(script::GetVar(100), 1);
  EXPECT_EQ(base::CurrentState(), 0u);
  // The third character went to the next line, which is outside the area: nothing more drawn.
  EXPECT_EQ(Screen().text_x, 0);
  EXPECT_EQ(Screen().text_y, a_.h);
}

TEST_F(MessageTest, AutoAdvanceEndsEveryWaitAndStillClearsFullPages) {
  graphics::Window(0).text_clear_colour = 9;
  engine_.Run(Script(0, 0, a_.w, a_.h, [](ImageBuilder& b) {
    b.Op(Opcode("_auto_advance_on"));
    b.Op(Opcode("_mes"), {V(0), Str("あ$H0いう")});
  }), 12);
  EXPECT_EQ(script::GetVar(100), 1);
  // Three characters, one per page: the last page shows "う" over the clear colour.
  EXPECT_EQ(Screen().text_x, a_.w);
  EXPECT_EQ(Screen().text_y, 0);
  int cleared = 0;
  for (int y = 0; y < a_.h; ++y) {
    for (int x = 0; x < a_.w; ++x) cleared += Screen().picture.At(x, y)[0] == 9;
  }
  EXPECT_GT(cleared, 0);
}

TEST_F(MessageTest, AnyKeyWaitEndsByAKeyOrAClick) {
  for (int input : {0x41, 1}) {
    Again();
    script::SetVar(100, 0);
    engine_.Run(Script(0, 0, 64, 48, [](ImageBuilder& b) { b.Op(0x0E7, {test::Byte(6)}); }), 2);
    ASSERT_EQ(base::CurrentState(), kStateAnyKey);
    if (input == 1) Click();
    else Key(input);
    engine_.Continue(2);
    EXPECT_EQ(script::GetVar(100), 1) << input;
  }
}

TEST_F(MessageTest, ClickCompletesPrintingWhenAllowed) {
  for (bool allowed : {false, true}) {
    Again();
    script::SetVar(kVarMessageSpeed, 7);  // one character a tick
    engine_.Run(Script(0, 0, 64, 48, [allowed](ImageBuilder& b) {
      b.Op(0x0E5, {test::Byte(22), V(allowed ? 1 : 0)});  // _set_click_complete
      b.Op(Opcode("_mes"), {V(0), Str("abcdef")});
    }), 1);
    EXPECT_EQ(Screen().text_x, MeasureChar("a").w);
    Click();
    engine_.Continue(1);
    EXPECT_EQ(Screen().text_x, (allowed ? 6 : 2) * MeasureChar("a").w) << allowed;
  }
}

TEST_F(MessageTest, VerticalWritingRunsDownThenLeft) {
  // Columns of two characters from the right edge at 10 + 2 columns.
  const std::int32_t col = a_.w;
  ImageBuilder b;
  b.Op(Opcode("_set_vertical"), {V(1)});
  b.Op(Opcode("_set_mes_area"), {V(0), V(10), V(0), V(2 * col), V(2 * a_.h)});
  b.Op(Opcode("_mes"), {V(0), Str("あいう")});
  b.Op(0x000);
  engine_.Run(b.bytes(), 1);
  EXPECT_EQ(Screen().text_left, 10 + 2 * col);
  EXPECT_EQ(Screen().text_x, 10 + col);  // the second column
  EXPECT_EQ(Screen().text_y, a_.h);
  // The first column's ink lies left of the right edge.
  bool ink = false;
  for (int y = 0; y < a_.h; ++y) {
    for (int x = 10 + col; x < 10 + 2 * col; ++x) ink = ink || Screen().picture.At(x, y)[0] != 0;
  }
  EXPECT_TRUE(ink);
}

TEST_F(MessageTest, BadTextNeverHangs) {
  const char* texts[] = {"\x82", "$", "$C", "$C9=1", "$BR", "$Wx", "$G99", "$H", "\x81\x40\x81"};
  for (const char* t : texts) {
    Again();
    std::string raw;
    for (const char* p = t; *p; ++p) {
      if (p[0] == '\\' && p[1] == 'x') {
        raw += static_cast<char>(std::stoi(std::string(p + 2, 2), nullptr, 16));
        p += 3;
      } else {
        raw += *p;
      }
    }
    test::Bytes text(raw.begin(), raw.end());
    text.push_back(0);
    ImageBuilder b;
    b.Op(Opcode("_set_mes_area"), {V(0), V(0), V(0), V(0), V(0)});  // a zero-size area as well
    b.Op(Opcode("_mes"), {V(0), text});
    b.Op(Opcode("_let"), {test::VarRef(100), V(7)});
    b.Op(0x000);
    script::SetVar(100, 0);
    engine_.Run(b.bytes(), 3);
    EXPECT_EQ(script::GetVar(100), 7) << t;
  }
}

// --- the click-wait marker and its animations ---

void ClickOn(platform::Host& host) {
  platform::HeadlessSetKey(host, 1, true);
  frame::RouteInputEvent({platform::EventKind::MouseDown, 0, 5, 5, 1});
  platform::HeadlessSetKey(host, 1, false);
  frame::RouteInputEvent({platform::EventKind::MouseUp, 0, 5, 5, 1});
}

TEST(WaitMarkerTest, TheMarkersAnimationRunsWhileTheClickWaitLasts) {
  struct Case {
    const char* name;
    test::Bytes mark;  // the marker command
    bool pauses;       // slot 4 is stopped during the wait
  };
  test::ImageBuilder kind0;
  kind0.Op(Opcode("_set_wait_mark"), {V(2)});
  test::ImageBuilder kind3;
  kind3.Op(Opcode("_set_wait_mark_pause"), {V(2), V(4)});
  const Case cases[] = {{"kind 0", kind0.bytes(), false}, {"kind 3 pauses slot 4", kind3.bytes(), true}};
  for (const Case& c : cases) {
    GraphicsEngine engine;
    frame::ResetInput();
    test::ImageBuilder b;
    b.Raw(c.mark);
    b.Op(Opcode("_anime"), {V(4), V(1), V(0), V(0)});  // a second animation that runs
    b.Op(Opcode("_mes_wait"), {V(0)});
    b.Op(Opcode("_wait"), {V(200)});
    b.Op(Opcode("_clear_wait_mark"));
    b.Op(0x000);
    engine.Run(b.bytes(), 1);
    EXPECT_EQ(graphics::AnimeSlot(2).running, 1) << c.name;
    EXPECT_EQ(graphics::AnimeSlot(4).running, c.pauses ? 0 : 1) << c.name;
    engine.Continue(2);
    ClickOn(engine.host());
    engine.Continue(2);
    EXPECT_EQ(graphics::AnimeSlot(2).running, 0) << c.name << ": stopped by the click";
    EXPECT_EQ(graphics::AnimeSlot(4).running, 1) << c.name;
    engine.Continue(10);
    EXPECT_EQ(graphics::AnimeSlot(4).running, 0) << c.name << ": _clear_wait_mark rewinds every slot";
    EXPECT_TRUE(base::StopRequested()) << c.name;
  }
}

}  // namespace
}  // namespace text
