#include "graphics/screen.h"

#include "graphics/graphics_fixture.h"

namespace graphics {
namespace {

using testing::GraphicsEngine;
using testing::Opcode;
using testing::R;
using testing::V;

TEST(ScreenTest, ZoomModesAndZoomedRectangles) {
  GraphicsEngine engine;
  struct Case {
    std::int32_t percent;
    int mode, factor, block;
  };
  const Case axes[] = {{100, 0, 1, 1}, {200, 1, 2, 1}, {150, 2, 1, 2}, {125, 2, 1, 4}, {133, 2, 1, 100}};
  for (const Case& c : axes) {
    const ZoomAxis a = ZoomAxisOf(c.percent);
    EXPECT_EQ(a.mode, c.mode) << c.percent;
    EXPECT_EQ(a.factor, c.factor) << c.percent;
    EXPECT_EQ(a.block, c.block) << c.percent;
  }
  ASSERT_TRUE(SetZoom(150, 150));
  const ZoomedRects r = ZoomRects(3, 3, 5, 5, 3, 3);
  EXPECT_EQ(r.source.x, 2);
  EXPECT_EQ(r.source.w, 8);
  EXPECT_EQ(r.dest.x, 3);
  EXPECT_EQ(r.dest.w, 12);
  EXPECT_EQ(Window(0).display_client_width, testing::kScreenW * 3 / 2);
  EXPECT_EQ(engine.host().ClientRect(0).w, testing::kScreenW * 3 / 2);
  ASSERT_TRUE(SetZoom(200, 100));
  const ZoomedRects whole = ZoomRects(4, 5, 6, 7, 4, 5);
  EXPECT_EQ(whole.dest.x, 8);
  EXPECT_EQ(whole.dest.w, 12);
  EXPECT_EQ(whole.dest.h, 7);
  EXPECT_FALSE(SetZoom(99, 100));
  EXPECT_EQ(ZoomX(), 200);
}

TEST(ScreenTest, MainWindowSizesSnapToWholePercentages) {
  EXPECT_EQ(SnapClientSize(1000, 800), 1000);
  EXPECT_EQ(SnapClientSize(1001, 800), 1000);
  EXPECT_EQ(SnapClientSize(700, 800), 800);
  EXPECT_EQ(SnapClientSize(1007, 800), 1000);  // 125.875 % -> 125 %
}

TEST(ScreenTest, FrameArithmeticOfShownWindows) {
  GraphicsEngine engine;
  test::ImageBuilder b;
  b.Op(Opcode("_set_window_zoom"), {V(200)});
  b.Op(Opcode("create_window"), {V(5), V(1), V(30), V(40), V(20), V(10), V(0x00C40000), V(0)});  // caption, thick frame
  b.Op(Opcode("_get_window_value"), {R(1), V(5), V(0)});
  b.Op(Opcode("_get_window_value"), {R(2), V(5), V(1)});
  b.Op(Opcode("_get_window_value"), {R(3), V(5), V(6)});
  b.Op(Opcode("_get_window_value"), {R(4), V(5), V(9)});
  b.Op(Opcode("_get_window_pos"), {V(0), V(5), R(10), R(11), R(12), R(13)});
  b.Op(Opcode("_move_window"), {V(0), V(5), V(7), V(9)});
  b.Op(Opcode("_get_window_pos"), {V(0), V(5), R(14), R(15), R(16), R(17)});
  testing::End(b);
  engine.Run(b.bytes());
  EXPECT_EQ(script::GetVar(1), 20 + 2 * 4);
  EXPECT_EQ(script::GetVar(2), 10 + 4 + 19 + 4);
  EXPECT_EQ(script::GetVar(3), 28 - 20 + 40);  // outer - width + zoomed client width
  EXPECT_EQ(script::GetVar(4), 20);
  EXPECT_EQ(script::GetVar(10), 30);  // the client origin sits (x, y) from the main one
  EXPECT_EQ(script::GetVar(11), 40);
  EXPECT_EQ(script::GetVar(12), 20);
  EXPECT_EQ(script::GetVar(14), 7);
  EXPECT_EQ(script::GetVar(15), 9);
}

TEST(ScreenTest, FullScreenAtTheDesktopSizeChangesNoModeButCoversTheScreen) {
  GraphicsEngine engine;
  const platform::DisplayMode desktop = engine.host().DesktopMode();
  test::ImageBuilder b;
  b.Op(Opcode("_test_display_mode"), {R(1), V(desktop.width), V(desktop.height), V(desktop.bits)});
  b.Op(Opcode("_test_display_mode"), {R(2), V(1234), V(567), V(16)});
  b.Op(Opcode("_enum_display_mode"), {R(3), R(4), R(5), R(6), V(0)});
  b.Op(Opcode("_enum_display_mode"), {R(7), R(8), R(8), R(8), V(1000)});
  b.Op(Opcode("_set_display_setting"), {V(desktop.width), V(desktop.height), V(desktop.bits), V(1), V(0)});
  b.Op(Opcode("_get_fullscreen"), {R(9), V(0)});
  b.Op(Opcode("_get_window_value"), {R(10), V(0), V(2)});
  b.Op(Opcode("restore_display_setting"));
  b.Op(Opcode("_get_fullscreen"), {R(11), V(0)});
  b.Op(Opcode("_get_window_value"), {R(12), V(0), V(2)});
  b.Op(Opcode("_set_display_setting"), {V(1234), V(567), V(16), V(1), V(0)});
  testing::End(b);
  engine.Run(b.bytes());
  EXPECT_EQ(script::GetVar(1), 0);
  EXPECT_EQ(script::GetVar(2), -2);
  EXPECT_EQ(script::GetVar(3), 0);
  EXPECT_GT(script::GetVar(4), 0);
  EXPECT_EQ(script::GetVar(7), 1);
  EXPECT_EQ(script::GetVar(9), 1);
  EXPECT_EQ(script::GetVar(10), desktop.width);  // window 0's fields take the requested size
  EXPECT_EQ(script::GetVar(11), 0);
  EXPECT_EQ(script::GetVar(12), testing::kScreenW);
  EXPECT_FALSE(Fullscreen());  // a size the host does not offer fails with the message
  ASSERT_EQ(engine.BoxTexts().size(), 1u);
  EXPECT_NE(engine.BoxTexts()[0].find("1234 x 567 : 16 bit : status -2"), std::string::npos);
}

TEST(ScreenTest, TheFullScreenKeySetsTheEngineFlagAndKeepsThePictureSize) {
  GraphicsEngine engine;
  test::ImageBuilder b;
  testing::End(b);
  engine.Run(b.bytes());
  const std::int32_t width = Window(0).width, height = Window(0).height;
  ToggleFullscreenByKey();
  EXPECT_TRUE(Fullscreen());
  EXPECT_EQ(Window(0).width, width);  // no display mode to ask for, so no box either
  EXPECT_EQ(Window(0).height, height);
  EXPECT_TRUE(engine.BoxTexts().empty());
  ToggleFullscreenByKey();
  EXPECT_FALSE(Fullscreen());
  EXPECT_EQ(Window(0).width, width);
}

TEST(ScreenTest, ChangeWindowKeepsThePicture) {
  GraphicsEngine engine;
  test::ImageBuilder b;
  b.Op(Opcode("create_window"), {V(6), V(0), V(12), V(14), V(8), V(4), V(0), V(0)});
  b.Op(Opcode("_cls"), {V(0), V(77), V(6), V(1), V(1), V(2), V(2)});
  b.Op(Opcode("_set_window_value"), {V(6), V(13), V(3)});  // text left
  b.Op(Opcode("change_window"), {V(6), V(1)});
  testing::End(b);
  engine.Run(b.bytes());
  const GraphicWindow& w = Window(6);
  EXPECT_EQ(w.kind, 1);
  EXPECT_EQ(w.display, 6);
  EXPECT_EQ(w.picture.At(2, 2)[0], 77);
  EXPECT_EQ(w.text_left, 3);
  EXPECT_FALSE(Window(kScratchWindow).Exists());
  const platform::Rect main = engine.host().ClientRect(0), own = engine.host().ClientRect(6);
  EXPECT_EQ(own.x - main.x, 12);
  EXPECT_EQ(own.y - main.y, 14);
}

}  // namespace
}  // namespace graphics
