// Line clipping and rasterising against references written from the formulas, and the
// drawing library's commands.
#include "graphics/line.h"

#include <climits>
#include <set>

#include "graphics/graphics_fixture.h"

namespace graphics {
namespace {

using testing::GraphicsEngine;
using testing::V;
using testing::kScreenH;
using testing::kScreenW;
using Pixels = std::set<std::pair<int, int>>;

// The pixels of an 8-bit picture that hold `index`.
Pixels Drawn(const Picture& p, std::uint8_t index) {
  Pixels out;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (*p.At(x, y) == index) out.insert({x, y});
    }
  }
  return out;
}

// Pixel k of a line inside the picture: k steps along the major axis, floor(k * m / M)
// along the minor one.
Pixels Reference(int x1, int y1, int x2, int y2) {
  Pixels out;
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1), M = std::max(dx, dy), m = std::min(dx, dy);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  for (int k = 0; k <= M; ++k) {
    const int minor = M == 0 ? 0 : k * m / M;
    out.insert(dx >= dy ? std::pair{x1 + sx * k, y1 + sy * minor} : std::pair{x1 + sx * minor, y1 + sy * k});
  }
  return out;
}

TEST(LineTest, LinesInsideThePictureFollowTheStepFormula) {
  GraphicsEngine engine;
  Picture& p = Window(0).picture;
  EXPECT_EQ(DrawLine(p, 7, {0, 0}, {3, 1}), true);
  EXPECT_EQ(Drawn(p, 7), (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 1}}));
  std::uint32_t seed = 1;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
  };
  for (int i = 0; i < 300; ++i) {
    std::fill(p.pixels.begin(), p.pixels.end(), 0);
    const int x1 = next(kScreenW), y1 = next(kScreenH), x2 = next(kScreenW), y2 = next(kScreenH);
    DrawLine(p, 9, {x1, y1}, {x2, y2});
    ASSERT_EQ(Drawn(p, 9), Reference(x1, y1, x2, y2)) << x1 << "," << y1 << " - " << x2 << "," << y2;
  }
}

TEST(LineTest, EndsOutsideAreMovedOntoTheSidesAlongTheLine) {
  struct Case {
    const char* name;
    LinePoint a, b;
    Pixels expected;  // as drawn after the ends were moved
  };
  const int W = kScreenW, H = kScreenH;
  const Case cases[] = {
      {"across the left side", {-10, 5}, {10, 5}, Reference(0, 5, 10, 5)},
      {"wholly left", {-10, 5}, {-1, 40}, {}},
      {"wholly below", {3, H}, {60, H + 9}, {}},
      // Left: y = 0 + (20 - 0) * (0 + 20) / (20 + 20) = 10; the moved end starts the line.
      {"slanted over the left side", {-20, 0}, {20, 20}, Reference(0, 10, 20, 20)},
      // Bottom: x = 0 + (63 - 0) * (47 - 0) / (100 - 0) = 29 (truncated).
      {"through the bottom", {0, 0}, {63, 100}, Reference(0, 0, 29, H - 1)},
      {"through the right side", {-10, -30}, {80, 30}, {}},
  };
  for (const Case& c : cases) {
    GraphicsEngine engine;
    Picture& p = Window(0).picture;
    DrawLine(p, 5, c.a, c.b);
    Pixels expected = c.expected;
    if (std::string_view(c.name) == "through the right side") {
      // Each side works on the ends the sides before it left: left y = -30 + 60 * 10 / 90 =
      // -24 -> (0, -24); right y = -24 + 54 * 63 / 80 = 18 -> (63, 18); top x = 0 + 63 * 24 /
      // 42 = 36 -> (36, 0).
      expected = Reference(36, 0, W - 1, 18);
    }
    EXPECT_EQ(Drawn(p, 5), expected) << c.name;
  }
}

TEST(LineTest, ExtremeEndsStayInsideThePicture) {
  GraphicsEngine engine;
  Picture& p = Window(0).picture;
  const LinePoint far[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, {INT_MAX, 5}, {5, INT_MIN}, {0, 0}};
  for (LinePoint a : far) {
    for (LinePoint b : far) DrawLine(p, 3, a, b);  // no write outside: the sanitizers watch
  }
  EXPECT_TRUE(Drawn(p, 3).count({0, 0}));
  // The diagonal from corner to corner of the plane crosses the picture's top-left corner.
  EXPECT_TRUE(Drawn(p, 3).count({5, 5}));
}

TEST(LineTest, CommandsDrawPresentAndKeepToTheirDepth) {
  GraphicsEngine engine;
  SetPaletteEntry(4, 0x10, 0x20, 0x30);
  ApplyPalette();
  ASSERT_TRUE(OpenWindow(Window(3), 0, 0, 0, 0, 16, 16, 0, 0));
  ASSERT_TRUE(CreatePicture(Window(3), 24));
  test::ImageBuilder b;
  b.Op(0x500, {V(0), V(4), V(-5), V(2), V(7), V(2)});                        // shown
  b.Op(0x501, {V(0), V(4), V(0), V(9), V(9), V(9)});                         // not shown
  b.Op(0x504, {V(0), V(4), V(20), V(20), V(25), V(20), V(25), V(30)});       // two lines
  b.Op(0x50A, {V(3), V(0x00112233), V(0), V(0), V(3), V(0), V(5), V(5), V(5), V(8)});  // two segments
  b.Op(0x500, {V(3), V(4), V(0), V(15), V(15), V(15)});                      // 8-bit line, 24-bit picture
  b.Op(0x504, {V(0), V(4), V(40), V(40), V(41), V(40), V(42)});              // a dangling x
  b.Op(0x500, {V(0), V(6), V(-9), V(3), V(-2), V(30)});                      // wholly left
  testing::End(b);
  engine.Run(b.bytes());
  EXPECT_TRUE(engine.BoxTexts().empty());
  const Picture& screen = Window(0).picture;
  Pixels expected = Reference(0, 2, 7, 2);
  for (auto px : Reference(0, 9, 9, 9)) expected.insert(px);
  for (auto px : Reference(20, 20, 25, 20)) expected.insert(px);
  for (auto px : Reference(25, 20, 25, 30)) expected.insert(px);
  for (auto px : Reference(40, 40, 41, 40)) expected.insert(px);
  EXPECT_EQ(Drawn(screen, 4), expected);
  EXPECT_TRUE(Drawn(screen, 6).empty());
  EXPECT_EQ(engine.FramePixel(0, 7, 2), 0x302010u);   // 0x500 shows its line
  EXPECT_EQ(engine.FramePixel(0, 25, 30), 0x302010u);
  EXPECT_EQ(engine.FramePixel(0, 4, 9), 0u);          // 0x501 does not
  const Picture& p24 = Window(3).picture;
  for (int x = 0; x <= 3; ++x) {
    EXPECT_EQ(p24.At(x, 0)[0], 0x11);  // blue is bits 16-23
    EXPECT_EQ(p24.At(x, 0)[2], 0x33);
  }
  EXPECT_EQ(p24.At(5, 8)[1], 0x22);
  EXPECT_EQ(p24.At(8, 15)[0], 0);  // the 8-bit line drew nothing there
  // The present rectangle of a line wholly left is clamped to column 0.
  const Rect r = LinePresentRect(screen, {-9, 3}, {-2, 30});
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.w, 1);
  EXPECT_EQ(r.y, 3);
  EXPECT_EQ(r.h, 28);
}

}  // namespace
}  // namespace graphics
