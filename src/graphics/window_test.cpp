#include "graphics/window.h"

#include "graphics/graphics_fixture.h"

namespace graphics {
namespace {

using testing::GraphicsEngine;
using testing::Opcode;
using testing::R;
using testing::V;

TEST(WindowTest, PictureGeometryFollowsWidthAndDepth) {
  struct Case {
    std::int32_t width, depth;
    std::int32_t row_pixels, bytes_per_row;
  };
  const Case cases[] = {{1, 8, 8, 8}, {1, 24, 8, 24}, {100, 24, 104, 312}, {64, 8, 64, 64}, {9, 8, 16, 16}};
  for (const Case& c : cases) {
    GraphicsEngine engine;
    test::ImageBuilder b;
    b.Op(Opcode("create_window"), {V(5), V(0), V(0), V(0), V(c.width), V(3), V(0), V(0)});
    b.Op(Opcode("_change_window_bit"), {V(5), V(c.depth)});
    b.Op(Opcode("_get_window_value"), {R(10), V(5), V(4)});
    b.Op(Opcode("_get_window_value"), {R(11), V(5), V(40)});
    b.Op(Opcode("_get_window_bit"), {R(12), V(5)});
    b.Op(Opcode("_get_window_value"), {R(13), V(5), V(34)});
    testing::End(b);
    engine.Run(b.bytes());
    EXPECT_EQ(script::GetVar(10), c.row_pixels) << c.width;
    EXPECT_EQ(script::GetVar(11), c.bytes_per_row) << c.width;
    EXPECT_EQ(script::GetVar(12), c.depth);
    EXPECT_EQ(static_cast<std::uint32_t>(script::GetVar(13)), kPopupStyle);  // the pop-up bit is always added
    const Picture& p = Window(5).picture;
    EXPECT_EQ(p.pixels.size(), static_cast<std::size_t>(c.bytes_per_row) * 3);
    EXPECT_TRUE(engine.Boxes().empty());
  }
}

// Every window of a script at the largest size once aborted the process when memory ran out;
// pictures now fail with the picture prompt once all of them together pass the limit, and
// the script goes on (Cancel leaves the window without a picture).
TEST(WindowTest, PicturesPastTheMemoryLimitFailWithThePicturePrompt) {
  constexpr std::int32_t kSide = 1024;
  constexpr std::uint64_t kPicture24 = std::uint64_t{3} * kSide * kSide;
  for (const std::int32_t kind : {0, 1}) {
    GraphicsEngine engine;
    SetPictureMemoryLimit(3 * kPicture24 + kPicture24 / 2);
    test::ImageBuilder b;
    for (std::int32_t n = 1; n <= 255; ++n) {
      b.Op(Opcode("create_window"), {V(n), V(kind), V(0), V(0), V(kSide), V(kSide), V(0), V(0)});
      b.Op(Opcode("_change_window_bit"), {V(n), V(24)});
    }
    b.Op(Opcode("_let"), {R(10), V(1)});
    testing::End(b);
    engine.Run(b.bytes());
    EXPECT_EQ(script::GetVar(10), 1) << kind;
    // The screen's picture is small: three 24-bit pictures fit, each later one fails at 24 bits.
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(Window(n).picture.depth, 24) << kind << " " << n;
    for (int n = 4; n <= 255; ++n) ASSERT_FALSE(Window(n).Exists()) << kind << " " << n;
    const std::vector<std::string> boxes = engine.BoxTexts();
    EXPECT_EQ(boxes.size(), 252u) << kind;
    for (const std::string& text : boxes) ASSERT_EQ(text, "画面が確保できません(CreateDIB) (TEST.SO4)") << kind;
  }
}

TEST(WindowTest, RecreatingAWindowReplacesItsDisplayAndPicture) {
  GraphicsEngine engine;
  test::ImageBuilder b;
  b.Op(Opcode("create_window"), {V(3), V(1), V(10), V(10), V(16), V(8), V(0x00C00000), V(0)});
  b.Op(Opcode("_change_window_bit"), {V(3), V(24)});
  b.Op(Opcode("_cls_rgb"), {V(0), V(0x00FF8040), V(3), V(0), V(0), V(16), V(8)});
  testing::End(b);
  engine.Run(b.bytes());
  ASSERT_EQ(Window(3).display, 3);
  EXPECT_EQ(engine.FramePixel(3, 5, 5), 0xFF8040u);
  const std::int32_t first_bitmap = Window(3).bitmap;

  test::ImageBuilder again;
  again.Op(Opcode("create_window"), {V(3), V(1), V(10), V(10), V(20), V(6), V(0x00C00000), V(0)});
  testing::End(again);
  base::ResetErrors();
  engine.Run(again.bytes());
  const GraphicWindow& w = Window(3);
  EXPECT_NE(w.bitmap, first_bitmap);
  EXPECT_EQ(w.picture.depth, 8);
  EXPECT_EQ(w.depth, 8);
  EXPECT_EQ(engine.Frame(3).width, 20);
  EXPECT_EQ(engine.FramePixel(3, 5, 5), 0u);  // a new picture is shown black
  for (std::uint8_t byte : w.picture.pixels) ASSERT_EQ(byte, 0);
}

TEST(WindowTest, FillsResolveColoursAndPresentOnlyShownWindows) {
  GraphicsEngine engine;
  SetPaletteEntry(20, 0x11, 0x22, 0x33);
  ApplyPalette();
  test::ImageBuilder b;
  // Off-screen 24-bit window 4 and 8-bit window 6.
  b.Op(Opcode("create_window"), {V(4), V(0), V(0), V(0), V(8), V(4), V(0), V(0)});
  b.Op(Opcode("_change_window_bit"), {V(4), V(24)});
  b.Op(Opcode("create_window"), {V(6), V(0), V(0), V(0), V(8), V(4), V(0), V(0)});
  b.Op(Opcode("_cls"), {V(0), V(20), V(4), V(0), V(0), V(4), V(4)});              // index on 24-bit
  b.Op(Opcode("_cls_rgb"), {V(0), V(0x00010203), V(4), V(4), V(0), V(4), V(4)});  // RGB on 24-bit
  b.Op(Opcode("_cls_rgb"), {V(0), V(0x00AABB14), V(6), V(0), V(0), V(8), V(4)});  // RGB on 8-bit
  b.Op(Opcode("_cls"), {V(0), V(20), V(0), V(2), V(2), V(3), V(3)});              // the screen, shown at once
  b.Op(Opcode("_cls_hidden"), {V(0), V(20), V(0), V(10), V(10), V(3), V(3)});     // the screen, not shown
  b.Op(Opcode("_cls"), {V(7), V(20), V(6), V(0), V(0), V(1), V(1)});              // a pattern off-screen fills at once
  testing::End(b);
  engine.Run(b.bytes());
  const Picture& p24 = Window(4).picture;
  EXPECT_EQ(p24.At(1, 1)[0], 0x33);  // ScriptPalette entry 20 as blue, green, red
  EXPECT_EQ(p24.At(1, 1)[1], 0x22);
  EXPECT_EQ(p24.At(1, 1)[2], 0x11);
  EXPECT_EQ(p24.At(5, 3)[0], 0x01);  // 0x00BBGGRR: blue is bits 16-23
  EXPECT_EQ(p24.At(5, 3)[2], 0x03);
  EXPECT_EQ(Window(6).picture.At(3, 3)[0], 0x14);  // the low byte of the RGB value
  ASSERT_EQ(engine.BoxTexts().size(), 1u);
  EXPECT_EQ(engine.Boxes()[0].text, "8 bit window へ 24bit cls を実行しようとしました。 (TEST.SO4)");
  EXPECT_EQ(engine.Boxes()[0].flags, 0);
  EXPECT_EQ(engine.FramePixel(0, 3, 3), 0x332211u);
  EXPECT_EQ(engine.FramePixel(0, 11, 11), 0u);
  EXPECT_EQ(Window(0).picture.At(11, 11)[0], 20);
}

TEST(WindowTest, RectanglesOutsideThePictureAreClipped) {
  GraphicsEngine engine;
  test::ImageBuilder b;
  b.Op(Opcode("create_window"), {V(2), V(0), V(0), V(0), V(10), V(10), V(0), V(0)});
  // A script that rewrites the size fields does not move the pixel memory's bounds.
  b.Op(Opcode("_set_window_value"), {V(2), V(2), V(100000)});
  b.Op(Opcode("_set_window_value"), {V(2), V(40), V(100000)});
  b.Op(Opcode("_set_window_value"), {V(2), V(36), V(0)});  // handles are the engine's
  b.Op(Opcode("_cls"), {V(0), V(9), V(2), V(-5), V(8), V(1000), V(1000)});
  b.Op(Opcode("_get_window_value"), {R(10), V(2), V(2)});
  b.Op(Opcode("_get_window_value"), {R(11), V(2), V(36)});
  b.Op(Opcode("_get_window_value"), {R(12), V(2), V(42)});  // above 41: nothing
  testing::End(b);
  script::SetVar(12, -7);
  engine.Run(b.bytes());
  const Picture& p = Window(2).picture;
  EXPECT_EQ(p.At(0, 8)[0], 9);
  EXPECT_EQ(p.At(9, 9)[0], 9);
  EXPECT_EQ(p.At(9, 7)[0], 0);
  EXPECT_EQ(script::GetVar(10), 100000);
  EXPECT_NE(script::GetVar(11), 0);
  EXPECT_EQ(script::GetVar(12), -7);
}

TEST(WindowTest, WindowNumbersOutsideTheTableStopTheScript) {
  GraphicsEngine engine;
  test::ImageBuilder b;
  b.Op(Opcode("_cls"), {V(0), V(1), V(261), V(0), V(0), V(1), V(1)});
  b.Op(Opcode("_set_window_drag"), {V(1), V(0)});
  testing::End(b);
  engine.Run(b.bytes());
  EXPECT_TRUE(base::StopRequested());
  ASSERT_EQ(engine.BoxTexts().size(), 1u);
  EXPECT_EQ(engine.Boxes()[0].text, "ウィンドウ番号が範囲外です(261) (TEST.SO4)");
  EXPECT_EQ(Window(1).drag, 0);  // the next instruction never ran
}

TEST(WindowTest, StackingFollowsKeysThenWindowNumbers) {
  GraphicsEngine engine;
  test::ImageBuilder b;
  b.Op(Opcode("_create_window_ex"), {V(3), V(1), V(5), V(0), V(0), V(4), V(4), V(0), V(0)});
  b.Op(Opcode("_create_window_ex"), {V(1), V(1), V(5), V(0), V(0), V(4), V(4), V(0), V(0)});
  b.Op(Opcode("_create_window_ex"), {V(7), V(1), V(2), V(0), V(0), V(4), V(4), V(0), V(0)});
  b.Op(Opcode("_create_window_ex"), {V(8), V(0), V(1), V(0), V(0), V(4), V(4), V(0), V(0)});  // off-screen
  testing::End(b);
  engine.Run(b.bytes());
  EXPECT_EQ(StackingOrder(), (std::vector<int>{0, 7, 1, 3}));
  test::ImageBuilder del;
  del.Op(Opcode("_delete_window"), {V(1)});
  testing::End(del);
  base::ResetErrors();
  engine.Run(del.bytes());
  EXPECT_EQ(StackingOrder(), (std::vector<int>{0, 7, 3}));
  EXPECT_EQ(platform::HeadlessFrame(engine.host(), 1), nullptr);  // its display window is gone
}

TEST(WindowTest, CreationFailureStopsWithTheMessages) {
  GraphicsEngine engine;  // boxes are answered Cancel
  test::ImageBuilder b;
  b.Op(Opcode("create_window"), {V(9), V(0), V(0), V(0), V(0), V(10), V(0), V(0)});
  testing::End(b);
  engine.Run(b.bytes());
  EXPECT_TRUE(base::StopRequested());
  EXPECT_EQ(engine.BoxTexts(), (std::vector<std::string>{"画面が確保できません(CreateDIB) (TEST.SO4)",
                                                         "初期化に失敗しました(create_window) (TEST.SO4)"}));
  EXPECT_FALSE(Window(9).Exists());
}

}  // namespace
}  // namespace graphics
