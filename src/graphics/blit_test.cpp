#include "graphics/blit.h"

#include <cstring>

#include "graphics/graphics_fixture.h"

namespace graphics {
namespace {

using testing::GraphicsEngine;
using testing::Opcode;
using testing::V;

// The formulas the tables are built from, written out independently.
int BrightnessFormula(int f, int v) {
  if (f == 0) return 0;
  if (f == 255) return 255;
  return f < 128 ? (f * v) >> 7 : v + (((f - 128) * (255 - v)) >> 7);
}
std::uint8_t BlendFormula(int a, int b, int level) { return static_cast<std::uint8_t>(a + ((b - a) * level) / 256); }

std::vector<std::uint8_t> Noise(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  return v;
}

GraphicWindow& Picture24(int n, std::int32_t w, std::int32_t h, std::uint32_t seed) {
  GraphicWindow& r = Window(n);
  EXPECT_TRUE(OpenWindow(r, 0, 0, 0, 0, w, h, 0, 0));
  EXPECT_TRUE(CreatePicture(r, 24));
  testing::FillPattern(r, seed);
  return r;
}

GraphicWindow& Picture8(int n, std::int32_t w, std::int32_t h, std::uint32_t seed) {
  GraphicWindow& r = Window(n);
  EXPECT_TRUE(OpenWindow(r, 0, 0, 0, 0, w, h, 0, 0));
  testing::FillPattern(r, seed);
  return r;
}

TEST(BlitTest, TablesFollowTheFormulas) {
  BuildCopyTables();
  for (int f = 0; f < 256; ++f) {
    for (int v = 0; v < 256; ++v) ASSERT_EQ(Brightness(f, v), BrightnessFormula(f, v)) << f << " " << v;
  }
  for (int v = 0; v < 256; ++v) EXPECT_EQ(Brightness(128, v), v);
  for (int a = 0; a < 256; ++a) {
    for (int d = -255; d <= 255; ++d) ASSERT_EQ(BlendDelta(a, d), static_cast<std::uint8_t>((d * a) / 256));
  }
  EXPECT_EQ(BlendDelta(255, -1), 0);  // truncation toward zero, not down
  EXPECT_EQ(BlendDelta(255, -255), static_cast<std::uint8_t>(-254));
}

TEST(BlitTest, RowKernelsMatchThePerPixelFormulas) {
  BuildCopyTables();
  // Lengths around the 16-byte blocks, with every alignment of the tail.
  for (std::size_t pixels = 0; pixels < 40; ++pixels) {
    const std::vector<std::uint8_t> a = Noise(pixels * 3, 1 + pixels), b = Noise(pixels * 3, 99 + pixels);
    const std::uint8_t levels[3] = {static_cast<std::uint8_t>(pixels * 7), 255, 3};
    const std::uint8_t factors[3] = {static_cast<std::uint8_t>(pixels * 9), 128, 255};
    std::vector<std::uint8_t> blended(pixels * 3), bright(pixels * 3);
    BlendRow24(blended.data(), a.data(), b.data(), pixels, levels);
    BrightnessRow24(bright.data(), a.data(), pixels, factors);
    for (std::size_t i = 0; i < pixels * 3; ++i) {
      ASSERT_EQ(blended[i], BlendFormula(a[i], b[i], levels[i % 3])) << pixels << " " << i;
      ASSERT_EQ(bright[i], BrightnessFormula(factors[i % 3], a[i])) << pixels << " " << i;
    }
    // Keyed copies with keys that are rare, common and everywhere.
    for (std::uint8_t key : {std::uint8_t{0}, a.empty() ? std::uint8_t{1} : a[0], std::uint8_t{7}}) {
      std::vector<std::uint8_t> src = a, dst = b, expect = b;
      for (std::size_t i = 0; i < src.size(); i += 2) src[i] = key;
      for (std::size_t i = 0; i < src.size(); ++i) {
        if (src[i] != key) expect[i] = src[i];
      }
      CopyRowKeyed8(dst.data(), src.data(), src.size(), key);
      ASSERT_EQ(dst, expect);
    }
  }
}

TEST(BlitTest, CopiesInEveryDepthCombination) {
  GraphicsEngine engine;
  SetPaletteEntryRgb(40, 0x00302010);
  SetPaletteEntryRgb(41, 0x00605040);
  script::SetVar(kVarFadeLevel, 0);  // the ShownPalette is black; copies use the script colours
  RecomputeShown();
  GraphicWindow& s8 = Window(1);
  ASSERT_TRUE(OpenWindow(s8, 0, 0, 0, 0, 4, 1, 0, 0));
  const std::uint8_t indices[4] = {40, 41, 40, 7};
  std::memcpy(s8.picture.At(0, 0), indices, 4);
  GraphicWindow& d8 = Window(2);
  ASSERT_TRUE(OpenWindow(d8, 0, 0, 0, 0, 4, 1, 0, 0));
  FillRect(0, 9, false, d8, 0, 0, 4, 1, false);
  CopyRect(0, 40, false, s8, 0, 0, 4, 1, d8, 0, 0, false);
  EXPECT_EQ(std::vector<std::uint8_t>(d8.picture.At(0, 0), d8.picture.At(4, 0)), (std::vector<std::uint8_t>{9, 41, 9, 7}));

  GraphicWindow& d24 = Picture24(3, 4, 1, 5);
  const std::vector<std::uint8_t> before(d24.picture.At(0, 0), d24.picture.At(4, 0));
  CopyRect(0, 41, false, s8, 0, 0, 4, 1, d24, 0, 0, false);  // 8 -> 24 through the ScriptPalette
  EXPECT_EQ(d24.picture.At(0, 0)[0], 0x30);
  EXPECT_EQ(d24.picture.At(0, 0)[2], 0x10);
  EXPECT_EQ(std::memcmp(d24.picture.At(1, 0), before.data() + 3, 3), 0);  // the key was skipped
  EXPECT_EQ(d24.picture.At(3, 0)[0], 0xC0);  // static entry 7

  // 24 -> 24 with an RGB key, an index key, and keys that mean "opaque".
  struct Case {
    std::int32_t key;
    bool rgb;
    bool skipped;
  };
  const Case cases[] = {{0x00302010, true, true}, {40, false, true}, {64, false, false}, {0x01302010, true, false}, {-1, true, false}};
  for (const Case& c : cases) {
    GraphicWindow& src = Picture24(4, 2, 1, 8);
    src.picture.At(0, 0)[0] = 0x30, src.picture.At(0, 0)[1] = 0x20, src.picture.At(0, 0)[2] = 0x10;
    GraphicWindow& dst = Picture24(5, 2, 1, 9);
    const std::vector<std::uint8_t> old(dst.picture.At(0, 0), dst.picture.At(2, 0));
    CopyRect(0, c.key, c.rgb, src, 0, 0, 2, 1, dst, 0, 0, false);
    EXPECT_EQ(std::memcmp(dst.picture.At(0, 0), c.skipped ? old.data() : src.picture.At(0, 0), 3), 0) << c.key;
    EXPECT_EQ(std::memcmp(dst.picture.At(1, 0), src.picture.At(1, 0), 3), 0);
  }

  // 24 -> 8 is refused with a message and leaves the destination alone.
  const std::vector<std::uint8_t> d8_before(d8.picture.pixels.begin(), d8.picture.pixels.end());
  CopyRect(0, -1, false, d24, 0, 0, 4, 1, d8, 0, 0, false);
  EXPECT_EQ(std::vector<std::uint8_t>(d8.picture.pixels.begin(), d8.picture.pixels.end()), d8_before);
  EXPECT_EQ(engine.BoxTexts(), (std::vector<std::string>{"24bit から 8bit への copy は出来ません (TEST.SO4)"}));
}

TEST(BlitTest, RectanglesAreClippedToBothPicturesAlike) {
  GraphicsEngine engine;
  GraphicWindow& src = Picture8(1, 6, 6, 3);
  GraphicWindow& dst = Window(2);
  ASSERT_TRUE(OpenWindow(dst, 0, 0, 0, 0, 4, 4, 0, 0));
  // Source x -2 cuts two columns off the left: source (0, y) lands at destination (3, y).
  CopyRect(0, -1, false, src, -2, 1, 10, 10, dst, 1, 0, false);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(dst.picture.At(0, y)[0], 0);
    EXPECT_EQ(dst.picture.At(2, y)[0], 0);
    EXPECT_EQ(dst.picture.At(3, y)[0], src.picture.At(0, y + 1)[0]);
  }
  // A copy inside one picture that moves down reads every row before it is written.
  GraphicWindow& self = Picture8(3, 4, 6, 11);
  const std::vector<std::uint8_t> rows(self.picture.At(0, 0), self.picture.At(0, 4));
  CopyRect(0, -1, false, self, 0, 0, 4, 4, self, 0, 2, false);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(std::memcmp(self.picture.At(0, y + 2), rows.data() + y * self.picture.stride, 4), 0) << y;
  }
}

TEST(BlitTest, PresentRectOfAnOffscreenWindowPaintsTheMainWindowOnly) {
  GraphicsEngine engine;
  test::ImageBuilder b;
  b.Op(Opcode("create_window"), {V(4), V(0), V(0), V(0), V(8), V(8), V(0), V(0)});
  b.Op(Opcode("_change_window_bit"), {V(4), V(24)});
  b.Op(Opcode("_cls_rgb"), {V(0), V(0x000000FF), V(4), V(0), V(0), V(8), V(8)});
  b.Op(Opcode("_present_rect"), {V(4), V(2), V(2), V(3), V(3)});
  testing::End(b);
  engine.Run(b.bytes());
  EXPECT_EQ(engine.FramePixel(0, 3, 3), 0x0000FFu);
  EXPECT_EQ(engine.FramePixel(0, 6, 6), 0u);
  for (std::uint8_t byte : Window(0).picture.pixels) ASSERT_EQ(byte, 0);
}

}  // namespace
}  // namespace graphics
