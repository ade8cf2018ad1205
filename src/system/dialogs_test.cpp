#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/error.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/catalogue.h"
#include "script/strings.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"

namespace sys {
namespace {

using platform::FormControl;
using platform::FormDialog;
using test::Byte;
using test::ImageBuilder;
using test::Str;
using test::Value;
using test::VarRef;

constexpr std::uint16_t kStatusLib = 0x0E2, kSystemLib = 0x0E5;
constexpr int kOk = platform::box::kAnswerOk, kCancel = platform::box::kAnswerCancel;

// Binds page p item i to variable v with parameter param and count n.
void Bind(ImageBuilder& b, int p, int i, int v, int param, int n = 0) {
  b.Op(kSystemLib, {Byte(18), Value(p), Value(i), VarRef(static_cast<std::uint32_t>(v))})
      .Op(kSystemLib, {Byte(19), Value(p), Value(i), Value(param)})
      .Op(kSystemLib, {Byte(20), Value(p), Value(i), Value(n)});
}

TEST(DialogsTest, SettingsControlsRoundTripTheirVariables) {
  struct Case {
    const char* name;
    int answer;
    std::function<void(FormDialog&)> edit;
    std::int32_t slider, bits, list, page;
  };
  const Case cases[] = {
      {"untouched OK", kOk, [](FormDialog&) {}, 3, 0xF0, -1, 6},
      {"edited OK", kOk,
       [](FormDialog& f) {
         f.pages[0].controls[0].value = 7;   // the slider
         f.pages[0].controls[1].value = 2;   // the list: its third text
         f.page = 0;
       },
       7, 0xF0, 2, 0},
      {"edited Cancel keeps all but the page", kCancel,
       [](FormDialog& f) {
         f.pages[0].controls[0].value = 9;
         f.page = 0;
       },
       3, 0xF0, 7, 0},
  };
  for (const Case& c : cases) {
    test::Engine engine({c.answer});
    ImageBuilder b;
    b.Op(kSystemLib, {Byte(16)});
    for (int t = 0; t < 5; ++t) b.Op(kSystemLib, {Byte(21), Value(40 + t), Str("option")});
    Bind(b, 0, 0, 100, 0x3000A);  // slider 0-10 (low 16 bits)
    Bind(b, 0, 1, 102, 40, 5);    // list of the texts 40-44
    Bind(b, 6, 1, 103, 40, 5);
    b.Op(0x200, {VarRef(100), Value(3)})
        .Op(0x200, {VarRef(101), Value(0xF0)})
        .Op(0x200, {VarRef(102), Value(7)})
        .Op(0x200, {VarRef(110), Value(6)})
        .Op(kSystemLib, {Byte(17), Value(0x041), VarRef(110)})
        .Op(0x000);
    platform::HeadlessEditNextForm(engine.host(), c.edit);
    engine.Run(b.bytes());
    const FormDialog* form = platform::HeadlessLastForm(engine.host());
    ASSERT_EQ(form->pages.size(), 2u) << c.name;
    EXPECT_EQ(form->pages[0].tab, "メッセージとフレーム");
    EXPECT_EQ(form->pages[1].tab, "セーブファイルと前へ戻る");
    EXPECT_EQ(script::GetVar(100), c.slider) << c.name;
    EXPECT_EQ(script::GetVar(102), c.list) << c.name;
    EXPECT_EQ(script::GetVar(110), c.page) << c.name;
    EXPECT_EQ(form->pages[0].controls[1].options.size(), 5u);
  }
}

TEST(DialogsTest, CheckBoxesEditTheirBitOnly) {
  test::Engine engine({kOk});
  ImageBuilder b;
  Bind(b, 2, 1, 101, 35);  // bit 35 mod 32 = 3
  Bind(b, 2, 2, 101, 4);
  b.Op(0x200, {VarRef(101), Value(0xF0)}).Op(kSystemLib, {Byte(17), Value(0x004), VarRef(110)}).Op(0x000);
  platform::HeadlessEditNextForm(engine.host(), [](FormDialog& f) {
    EXPECT_EQ(f.pages[0].controls[1].value, 0);
    EXPECT_EQ(f.pages[0].controls[2].value, 1);
    f.pages[0].controls[1].value = 1;  // set bit 3
    f.pages[0].controls[2].value = 0;  // clear bit 4
  });
  engine.Run(b.bytes());
  EXPECT_EQ(script::GetVar(101), 0xE8);
}

TEST(DialogsTest, OptionTextsEndAtTheirTable) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(kSystemLib, {Byte(21), Value(1023), Str("last")}).Op(kSystemLib, {Byte(21), Value(1024), Str("none")}).Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{"set_configoption_stringが出来ません (TEST.SO4)"});
}

TEST(DialogsTest, ChoiceBoxReportsTheOptionLeftSelected) {
  test::Engine engine({kCancel});
  ImageBuilder b;
  b.Op(0x200, {VarRef(11), Value(1)})
      .Op(kStatusLib, {Byte(17), VarRef(10), VarRef(11), Str("題"), Str("どちら?"), Str("A"), Str("B"), Str("OK"), Str("やめる")})
      .Op(0x000);
  platform::HeadlessEditNextForm(engine.host(), [](FormDialog& f) {
    EXPECT_EQ(f.pages[0].controls[2].value, 1);  // the second option first
    f.pages[0].controls[1].value = 1;
    f.pages[0].controls[2].value = 0;
  });
  engine.Run(b.bytes());
  EXPECT_EQ(script::GetVar(10), 0);
  EXPECT_EQ(script::GetVar(11), 0);
  EXPECT_EQ(platform::HeadlessLastForm(engine.host())->cancel, "やめる");
}

TEST(DialogsTest, InputDialogsCopyTheEditTextWithinTheTarget) {
  struct Case {
    const char* name;
    int answer;
    int max;
    const char* typed;
    std::int32_t result;
    const char* stored;
  };
  const Case cases[] = {
      {"OK", kOk, 64, "新しい名前", 1, "新しい名前"},
      {"Cancel keeps the edit too", kCancel, 64, "途中", 0, "途中"},
      {"a lead byte at max - 2 is not split", kOk, 4, "あい", 1, "あ"},
      {"single bytes fill max - 1", kOk, 4, "abcd", 1, "abc"},
  };
  for (const Case& c : cases) {
    test::Engine engine({c.answer});
    std::strcpy(script::StringVariable(3), "old");
    ImageBuilder b;
    b.Op(0x04D, {VarRef(10), Value(3), Value(0), Value(c.max), Str("Title"), Str("Prompt"), Str("OK"), Str("Cancel")})
        .Op(0x000);
    const std::string typed = c.typed;
    platform::HeadlessEditNextForm(engine.host(), [typed](FormDialog& f) {
      EXPECT_EQ(f.pages[0].controls[1].text, "old");
      f.pages[0].controls[1].text = typed;
    });
    engine.Run(b.bytes());
    EXPECT_EQ(script::GetVar(10), c.result) << c.name;
    EXPECT_EQ(platform::SjisToUtf8(script::StringVariable(3)), c.stored) << c.name;
  }
}

TEST(DialogsTest, CheckBoxDialogStoresOnOkOnly) {
  test::Engine engine;  // OK-only: answered OK
  ImageBuilder b;
  b.Op(kStatusLib, {Byte(22), VarRef(10), VarRef(11), Value(0), Str("T"), Value(1), Str("M"), Value(0), Str("C"), Value(0), Str("OK")})
      .Op(0x000);
  platform::HeadlessEditNextForm(engine.host(), [](FormDialog& f) { f.pages[0].controls[1].value = 1; });
  engine.Run(b.bytes());
  EXPECT_EQ(script::GetVar(10), 1);
  EXPECT_EQ(script::GetVar(11), 1);
  EXPECT_TRUE(platform::HeadlessLastForm(engine.host())->cancel.empty());
}

}  // namespace
}  // namespace sys

namespace sys {
namespace {

TEST(DialogsTest, CdDriveBoxConfirmsTheDriveGiven) {
  struct Case {
    int answer;
    std::int32_t initial, result, drive;
  };
  const Case cases[] = {{kOk, 3, 1, 3}, {kOk, -1, 1, -1}, {kCancel, 3, 0, 77}};
  for (const Case& c : cases) {
    test::Engine engine({c.answer});
    script::SetVar(11, 77);
    ImageBuilder b;
    b.Op(0x0E4, {Byte(9), VarRef(10), VarRef(11), Value(c.initial)}).Op(0x000);
    engine.Run(b.bytes());
    EXPECT_EQ(script::GetVar(10), c.result) << c.initial;
    EXPECT_EQ(script::GetVar(11), c.drive) << c.initial;
    const FormDialog* form = platform::HeadlessLastForm(engine.host());
    ASSERT_EQ(form->pages[0].controls[1].options.size(), 27u);
    EXPECT_EQ(form->pages[0].controls[1].options[3], "C:ハードディスク");
    EXPECT_FALSE(form->pages[0].controls[1].enabled);
  }
}

}  // namespace
}  // namespace sys
