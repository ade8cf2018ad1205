#include <gtest/gtest.h>

#include "platform/host.h"
#include "script/calls.h"
#include "script/catalogue.h"
#include "script/variables.h"
#include "system/menus.h"
#include "tests/support/script_builder.h"

namespace sys {
namespace {

using test::Byte;
using test::ImageBuilder;
using test::Str;
using test::Value;

std::uint16_t Opcode(std::string_view name) { return script::FindCommandByName(name)->opcode; }

TEST(MenusTest, ItemsSubmenusChecksAndStates) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(Opcode("_insert_menu_item"), {Value(0), Value(0), Value(0), Value(100), Str("セーブ")})
      .Op(Opcode("_insert_menu_item"), {Value(0), Value(-1), Value(0), Value(101), Str("ロード")})
      .Op(Opcode("_insert_menu_item"), {Value(0), Value(0), Value(0), Value(99), Str("先頭")})
      .Op(Opcode("_insert_submenu"), {Value(0), Value(3), Value(0), Value(5), Str("設定")})
      .Op(Opcode("_insert_menu_item"), {Value(5), Value(0), Value(0), Value(200), Str("音")})
      .Op(Opcode("_check_menu_item"), {Value(0), Value(1), Value(8)})
      .Op(Opcode("_enable_menu_item"), {Value(0), Value(2), Value(1)})
      .Op(Opcode("_delete_menu_item"), {Value(0), Value(0)})
      .Op(0x0E5, {Byte(5), Value(7), Value(2)})   // slot 7 shares the sub-menu at index 2
      .Op(0x0E5, {Byte(7), Value(7), Value(1), Value(0), Value(201), Value(3)})  // seen in slot 5 too
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_TRUE(engine.Boxes().empty());
  ASSERT_EQ(MenuItemCount(0), 3);
  std::uint32_t flags = 0, id = 0;
  ASSERT_TRUE(MenuItemState(0, 0, flags, id));
  EXPECT_EQ(id, 100u);
  EXPECT_EQ(flags, 0x408u);  // checked, by position
  ASSERT_TRUE(MenuItemState(0, 1, flags, id));
  EXPECT_EQ(id, 101u);
  EXPECT_EQ(flags, 0x401u);  // greyed
  ASSERT_TRUE(MenuItemState(0, 2, flags, id));
  EXPECT_EQ(flags, 0x410u);  // opens slot 5
  EXPECT_EQ(MenuItemCount(5), 2);
  ASSERT_TRUE(MenuItemState(5, 1, flags, id));
  EXPECT_EQ(id, 201u);
}

TEST(MenusTest, RemovedSubmenusLeaveTheirSlotEmptyAndMissingItemsPrompt) {
  test::Engine engine({platform::box::kAnswerRetry, platform::box::kAnswerCancel});
  ImageBuilder b;
  b.Op(Opcode("_insert_submenu"), {Value(0), Value(0), Value(0), Value(5), Str("設定")})
      .Op(Opcode("_remove_submenu"), {Value(0), Value(5)})
      .Op(Opcode("_insert_submenu"), {Value(0), Value(0), Value(0), Value(5), Str("設定")})
      .Op(Opcode("_check_menu_item"), {Value(0), Value(4), Value(8)})
      .Op(0x200, {test::VarRef(10), Value(1)})
      .Op(0x000);
  engine.Run(b.bytes());
  EXPECT_EQ(MenuItemCount(0), 1);
  EXPECT_EQ(MenuItemCount(5), 0);  // made afresh
  EXPECT_EQ(engine.BoxTexts(), (std::vector<std::string>{"CheckMenuItemに失敗しました (TEST.SO4)",
                                                         "CheckMenuItemに失敗しました (TEST.SO4)"}));
  EXPECT_EQ(script::GetVar(10), 0);  // Cancel stopped the program
}

TEST(MenusTest, APopupMenuSendsTheChosenItem) {
  test::Engine engine({platform::box::kAnswerOk});
  ImageBuilder b;
  b.Op(Opcode("_insert_menu_item"), {Value(3), Value(0), Value(0), Value(300), Str("はい")})
      .Op(Opcode("_insert_menu_item"), {Value(3), Value(1), Value(1), Value(301), Str("灰色")})
      .Op(Opcode("_insert_menu_item"), {Value(3), Value(2), Value(0), Value(302), Str("いいえ")})
      .Op(0x0E5, {Byte(14), Value(3), Value(0), Value(10), Value(10)})
      .Op(0x000);
  platform::HeadlessEditNextForm(engine.host(), [](platform::FormDialog& f) {
    ASSERT_EQ(f.pages[0].controls.size(), 2u);  // the greyed item is not offered
    f.pages[0].controls[0].value = 0;
    f.pages[0].controls[1].value = 1;
  });
  engine.Run(b.bytes());
  EXPECT_EQ(script::LastMenuCommand(), 302u);
}

}  // namespace
}  // namespace sys
