#include "text/choice.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/error.h"
#include "frame/input.h"
#include "graphics/graphics_fixture.h"
#include "script/calls.h"
#include "script/variables.h"
#include "tests/support/fonts.h"
#include "text/glyphs.h"

namespace text {
namespace {

using graphics::testing::GraphicsEngine;
using graphics::testing::Opcode;
using graphics::testing::V;
using test::ImageBuilder;
using test::Str;
using test::VarRef;

class InputTest : public ::testing::Test {
 public:
  void Key(int code, bool down) {
    frame::RouteInputEvent({down ? platform::EventKind::KeyDown : platform::EventKind::KeyUp, 0, 0, 0, code});
  }
  void Press(int code) {
    Key(code, true);
    Key(code, false);
  }
  void Button(bool down, std::int32_t x, std::int32_t y, int key = 1) {
    platform::HeadlessSetKey(engine_.host(), key, down);
    frame::RouteInputEvent({down ? platform::EventKind::MouseDown : platform::EventKind::MouseUp, 0, x, y, key});
  }
  void Click(std::int32_t x, std::int32_t y) {
    Button(true, x, y);
    Button(false, x, y);
  }
  // Three text items with values 10, 20, 30, then Select into variable 100 with `flags`;
  // variable 101 := 1 once the script goes on. `before` adds commands ahead of the items.
  void RunChoice(std::uint32_t flags, const std::function<void(ImageBuilder&)>& before = {}) {
    ImageBuilder b;
    if (before) before(b);
    b.Op(Opcode("_clear_choices"));
    std::int32_t value = 10;
    for (const char* item : {"はい", "いいえ", "たぶんそうでしょう"}) {
      b.Op(Opcode("_add_choice"), {V(value), Str(item)});
      value += 10;
    }
    b.Op(Opcode("Select"), {VarRef(100), V(static_cast<std::int32_t>(flags)), V(0), V(0), V(0), V(64), V(48)});
    b.Op(Opcode("_let"), {VarRef(101), V(1)});
    b.Op(0x000);
    engine_.Run(b.bytes(), 1);
  }
  GraphicsEngine engine_;

 protected:
  void SetUp() override { ResetGlyphs(); }
  void TearDown() override { ResetGlyphs(); }
};

TEST_F(InputTest, InputEventTakesKeysByItsTable) {
  KOBAL_SKIP_WITHOUT_JAPANESE_FONT();
  ImageBuilder b;
  const std::uint32_t label_field = b.Here() + 4;
  b.Op(Opcode("_set_input_event"), {test::Dword(0)});
  b.Op(Opcode("_set_input_key"), {V(0x0D), V(2)});
  b.Op(Opcode("_set_mes_area"), {V(0), V(0), V(0), V(64), V(48)});
  b.Op(Opcode("_mes"), {V(0), Str("あ$H0い")});
  b.Op(Opcode("_let"), {VarRef(100), V(1)});
  b.Op(0x000);
  const std::uint32_t handler = b.Here();
  b.Op(Opcode("_get_input"), {VarRef(101), VarRef(102)});
  b.Op(Opcode("_add"), {VarRef(103), VarRef(103), V(1)});
  b.Op(Opcode("_return_event"));
  b.Patch(label_field, handler);
  engine_.Run(b.bytes(), 1);
  ASSERT_EQ(base::CurrentState(), 6u);
  Key(0x0D, true);  // swallowed: value 2 fires on the release only
  engine_.Continue(1);
  EXPECT_EQ(script::GetVar(103), 0);
  Key(0x0D, false);
  engine_.Continue(2);
  EXPECT_EQ(script::GetVar(101), 0x0D);
  EXPECT_EQ(script::GetVar(102), 2);
  EXPECT_EQ(script::GetVar(103), 1);
  EXPECT_EQ(script::GetVar(100), 0);  // the click wait was not advanced
  EXPECT_EQ(base::CurrentState(), 6u);
  // In the release wait a click is ignored altogether, input event or not.
  base::StatePush(13);
  Click(5, 5);
  EXPECT_EQ(base::CurrentState(), 13u);
  EXPECT_EQ(script::GetVar(103), 1);
}

TEST_F(InputTest, OnScreenButtonsSendTheCommandUnderThePointer) {
  ImageBuilder b;
  // Button 0: command 77 at (0, 0, 20, 20); button 1: command 88 at (30, 0, 20, 20);
  // button 2: inert (pressed-look x -2) at (0, 30, 20, 10).
  b.Op(Opcode("_set_button"), {V(0), V(77), V(0), V(0), V(0), V(20), V(20), V(0), V(0), V(0), V(0), V(0), V(0), V(0), V(0), V(0)});
  b.Op(Opcode("_set_button"), {V(1), V(88), V(0), V(30), V(0), V(20), V(20), V(0), V(0), V(0), V(0), V(0), V(0), V(0), V(0), V(0)});
  b.Op(Opcode("_set_button"), {V(2), V(99), V(0), V(0), V(30), V(20), V(10), V(0), V(0), V(0), V(0), V(0), V(0), V(0), V(-2), V(0)});
  b.Op(Opcode("_wait"), {V(5000)});
  b.Op(0x000);
  engine_.Run(b.bytes(), 1);
  Click(5, 35);
  EXPECT_EQ(script::LastMenuCommand(), 0u);
  Button(true, 5, 5);
  frame::RouteInputEvent({platform::EventKind::MouseMove, 0, 35, 5});
  Button(false, 35, 5);
  EXPECT_EQ(script::LastMenuCommand(), 88u);
  Click(5, 5);
  EXPECT_EQ(script::LastMenuCommand(), 77u);
}

TEST_F(InputTest, WheelPostsItsTableWhileEnabled) {
  ImageBuilder b;
  b.Op(0x0E6, {test::Byte(0)});                                    // _wheel_install
  b.Op(0x0E6, {test::Byte(8), V(0), V(0x111), V(55), V(0)});       // up: command 55
  b.Op(0x0E6, {test::Byte(9), V(1), V(0x111), V(66), V(0)});       // down: command 66
  b.Op(Opcode("_wait"), {V(5000)});
  b.Op(0x000);
  engine_.Run(b.bytes(), 1);
  frame::RouteInputEvent({platform::EventKind::Wheel, 0, 0, 0, 0, 1});
  EXPECT_EQ(script::LastMenuCommand(), 0u);  // installed, not yet enabled
  ImageBuilder enable;
  enable.Op(0x0E6, {test::Byte(3)});  // _wheel_enable
  enable.Op(Opcode("_wait"), {V(5000)});
  base::StateReset();
  engine_.Run(enable.bytes(), 1);
  frame::RouteInputEvent({platform::EventKind::Wheel, 0, 0, 0, 0, 1});
  EXPECT_EQ(script::LastMenuCommand(), 55u);
  frame::RouteInputEvent({platform::EventKind::Wheel, 0, 0, 0, 0, -1});
  EXPECT_EQ(script::LastMenuCommand(), 66u);
}

TEST_F(InputTest, ChoiceMovesWrapsAndChooses) {
  KOBAL_SKIP_WITHOUT_JAPANESE_FONT();
  RunChoice(0x23);  // draw, wait, each item as wide as its text
  ASSERT_EQ(base::CurrentState(), kStateChoice);
  Press(frame::kKeyDown);  // 0 -> 1
  Press(frame::kKeyDown);  // 1 -> 2
  Press(frame::kKeyDown);  // 2 -> 0
  Press(frame::kKeyUp);    // 0 -> 2
  Press(frame::kKeyEnter);
  engine_.Continue(2);
  EXPECT_EQ(script::GetVar(101), 1);
  EXPECT_EQ(script::GetVar(100), 30);
}

TEST_F(InputTest, ChoiceTriggersEndItAtOnce) {
  KOBAL_SKIP_WITHOUT_JAPANESE_FONT();
  struct Case {
    const char* name;
    std::function<void(ImageBuilder&)> setup;
    std::function<void(InputTest&)> act;
    std::int32_t want;
  };
  const Case cases[] = {
      {"Escape cancels", [](ImageBuilder& b) { b.Op(Opcode("_set_choice_cancel"), {V(-1)}); },
       [](InputTest& t) { t.Press(frame::kKeyEscape); }, -1},
      {"right click cancels", [](ImageBuilder& b) { b.Op(Opcode("_set_choice_cancel"), {V(-1)}); },
       [](InputTest& t) {
         t.Button(true, 5, 5, 2);
         t.Button(false, 5, 5, 2);
       },
       -1},
      {"left trigger on release", [](ImageBuilder& b) { b.Op(Opcode("_set_choice_direct"), {V(5)}); },
       [](InputTest& t) { t.Click(60, 47); }, 5},
      {"keypad 8 by the Up trigger", [](ImageBuilder& b) { b.Op(Opcode("_set_choice_trigger"), {V(4), V(44)}); },
       [](InputTest& t) { t.Press(0x68); }, 44},
      {"keypad 8 moves up without one", [](ImageBuilder&) {},
       [](InputTest& t) {
         t.Press(0x68);
         t.Press(frame::kKeyEnter);
       },
       30},
      {"the keyboard hook makes keypad 0 Escape", [](ImageBuilder& b) {
         b.Op(Opcode("_set_choice_cancel"), {V(-7)});
         b.Op(0x0E6, {test::Byte(10), V(1)});  // _input_hooks on
       },
       [](InputTest& t) { t.Press(0x60); }, -7},
      {"the keyboard hook makes Space Enter", [](ImageBuilder& b) {
         b.Op(Opcode("_set_choice_direct"), {V(8)});
         b.Op(0x0E6, {test::Byte(10), V(1)});
       },
       [](InputTest& t) { t.Press(frame::kKeySpace); }, 8},
  };
  for (const Case& c : cases) {
    base::ResetErrors();
    frame::ResetInput();
    ResetChoices();
    script::SetVar(100, 0);
    script::SetVar(101, 0);
    RunChoice(0x03, c.setup);  // item 0 is current at the start
    ASSERT_EQ(base::CurrentState(), kStateChoice) << c.name;
    c.act(*this);
    engine_.Continue(2);
    EXPECT_EQ(script::GetVar(101), 1) << c.name;
    EXPECT_EQ(script::GetVar(100), c.want) << c.name;
  }
}

TEST_F(InputTest, VerticalChoicesRunRightToLeft) {
  KOBAL_SKIP_WITHOUT_JAPANESE_FONT();
  ImageBuilder b;
  b.Op(Opcode("_set_vertical"), {V(1)});
  b.Op(Opcode("_clear_choices"));
  b.Op(Opcode("_add_choice"), {V(10), Str("はい")});
  b.Op(Opcode("_add_choice"), {V(20), Str("いいえ")});
  b.Op(Opcode("Select"), {VarRef(100), V(0x03), V(0), V(0), V(0), V(64), V(48)});
  b.Op(0x0E0, {test::Byte(11), V(0), VarRef(110), VarRef(111), VarRef(112), VarRef(113)});
  b.Op(0x0E0, {test::Byte(11), V(1), VarRef(120), VarRef(121), VarRef(122), VarRef(123)});
  b.Op(0x000);
  engine_.Run(b.bytes(), 1);
  ASSERT_EQ(base::CurrentState(), kStateChoice);
  Press(frame::kKeyLeft);  // item 0 -> item 1
  Press(frame::kKeyEnter);
  engine_.Continue(2);
  EXPECT_EQ(script::GetVar(100), 20);
  EXPECT_GT(script::GetVar(110), script::GetVar(120));  // item 0 is the right column
  EXPECT_EQ(script::GetVar(120) + script::GetVar(122), script::GetVar(110));
}

// An icon item (x -3, y its icon number) draws its looks with the icon programs its looks'
// x name, and is hit in the rectangles of its hit list.
TEST_F(InputTest, IconItemsDrawTheirProgramsAndAreHitInTheirLists) {
  ImageBuilder b;
  b.Op(0x0E0, {test::Byte(1), V(400)});  // IconAlloc: 100 values
  // Hit list at 0: one rectangle (10, 10, 8, 8). Programs at 20, 30, 40: a 2 x 2 fill of
  // colour 7, 8 or 9 at (30, 30), shown.
  b.Op(0x0E0, {test::Byte(2), V(0), V(10), V(10), V(8), V(8), V(-1)});
  for (std::int32_t look = 0; look < 3; ++look) {
    b.Op(0x0E0, {test::Byte(2), V(20 + 10 * look), V(-6), V(0), V(7 + look), V(0), V(30), V(30), V(2), V(2), V(-1)});
  }
  b.Op(Opcode("_clear_choices"));
  b.Op(Opcode("_add_choice_graphic"), {V(55), V(0), V(-3), V(0), V(0), V(0), V(0), V(20), V(0), V(0), V(30), V(0),
                                       V(0), V(40), V(0)});
  b.Op(Opcode("Select"), {VarRef(100), V(3), V(0), V(0), V(0), V(64), V(48)});
  b.Op(Opcode("_let"), {VarRef(101), V(1)});
  b.Op(0x000);
  engine_.Run(b.bytes(), 1);
  ASSERT_EQ(base::CurrentState(), kStateChoice);
  EXPECT_EQ(graphics::Window(0).picture.At(31, 31)[0], 8);  // the current item in its highlight look
  Click(40, 40);  // outside the hit list
  engine_.Continue(2);
  EXPECT_EQ(script::GetVar(101), 0);
  engine_.host().SetCursorPos(12, 12);
  Click(12, 12);
  engine_.Continue(2);
  EXPECT_EQ(script::GetVar(101), 1);
  EXPECT_EQ(script::GetVar(100), 55);
}

}  // namespace
}  // namespace text
