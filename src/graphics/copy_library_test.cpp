// The copy library against references written from the formulas, one pixel at a time.
#include <cstring>
#include <functional>

#include "graphics/graphics_fixture.h"

namespace graphics {
namespace {

using testing::GraphicsEngine;
using testing::V;

constexpr std::int32_t kW = 5, kH = 3;

int Bright(int f, int v) {
  if (f == 0) return 0;
  if (f == 255) return 255;
  return f < 128 ? (f * v) >> 7 : v + (((f - 128) * (255 - v)) >> 7);
}
std::uint8_t Blend(int a, int b, int level) { return static_cast<std::uint8_t>(a + ((b - a) * level) / 256); }

// Channel c's byte of an 0x00BBGGRR factor or level colour (0 blue).
int Part(std::uint32_t colour, int c) { return static_cast<int>((colour >> (16 - 8 * c)) & 0xFF); }

using Pixels = std::vector<std::uint8_t>;  // kW x kH x 3, packed
Pixels Packed(const GraphicWindow& w) {
  Pixels out;
  for (int y = 0; y < kH; ++y) out.insert(out.end(), w.picture.At(0, y), w.picture.At(0, y) + 3 * kW);
  return out;
}

struct Windows {
  Pixels a, b, m, d;  // windows 1, 2, 3 and the destination 4 before the copy
};

struct Case {
  const char* name;
  std::uint32_t sub;
  std::vector<std::int32_t> operands;
  // Expected destination (packed) from the pictures before the copy.
  std::function<Pixels(const Windows&)> expect;
};

Pixels PerByte(const Windows& w, const std::function<std::uint8_t(const Windows&, std::size_t)>& f) {
  Pixels out(w.d.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = f(w, i);
  return out;
}

TEST(CopyLibraryTest, EffectCopiesMatchTheirFormulas) {
  const std::uint32_t factor = 0x00FF4080;  // blue 255, green 64, red 128
  const std::uint32_t level = 0x0000C020;   // blue 0, green 192, red 32
  const Case cases[] = {
      {"brightness", 0, {static_cast<std::int32_t>(factor), 1, 0, 0, kW, kH, 4, 0, 0},
       [&](const Windows& w) { return PerByte(w, [&](const Windows& x, std::size_t i) { return static_cast<std::uint8_t>(Bright(Part(factor, i % 3), x.a[i])); }); }},
      {"brightness one by one", 3, {255, 64, 128, 1, 0, 0, kW, kH, 4, 0, 0},
       [&](const Windows& w) { return PerByte(w, [&](const Windows& x, std::size_t i) { return static_cast<std::uint8_t>(Bright(Part(factor, i % 3), x.a[i])); }); }},
      {"brightness 128 is the source", 1, {0x00808080, 1, 0, 0, kW, kH, 4, 0, 0}, [](const Windows& w) { return w.a; }},
      {"brightness 0 is black", 1, {0, 1, 0, 0, kW, kH, 4, 0, 0}, [](const Windows& w) { return Pixels(w.d.size(), 0); }},
      {"brightness 255 is white", 1, {0x00FFFFFF, 1, 0, 0, kW, kH, 4, 0, 0}, [](const Windows& w) { return Pixels(w.d.size(), 255); }},
      {"blend level 0 is A", 19, {0, 1, 0, 0, 2, 0, 0, kW, kH, 4, 0, 0}, [](const Windows& w) { return w.a; }},
      {"blend", 18, {static_cast<std::int32_t>(level), 1, 0, 0, 2, 0, 0, kW, kH, 4, 0, 0},
       [&](const Windows& w) { return PerByte(w, [&](const Windows& x, std::size_t i) { return Blend(x.a[i], x.b[i], Part(level, i % 3)); }); }},
      {"blend one by one", 21, {0, 192, 32, 1, 0, 0, 2, 0, 0, kW, kH, 4, 0, 0},
       [&](const Windows& w) { return PerByte(w, [&](const Windows& x, std::size_t i) { return Blend(x.a[i], x.b[i], Part(level, i % 3)); }); }},
      {"mask blend", 22, {1, 0, 0, 2, 0, 0, 3, 0, 0, kW, kH, 4, 0, 0},
       [](const Windows& w) { return PerByte(w, [](const Windows& x, std::size_t i) { return Blend(x.a[i], x.b[i], x.m[i]); }); }},
      {"mask blend one channel", 25, {2, 1, 0, 0, 2, 0, 0, 3, 0, 0, kW, kH, 4, 0, 0},
       [](const Windows& w) { return PerByte(w, [](const Windows& x, std::size_t i) { return Blend(x.a[i], x.b[i], x.m[i - i % 3 + 2]); }); }},
      {"channel minimum of two", 27, {0, 1, 0, 0, 2, 2, 0, 0, kW, kH, 1, 4, 0, 0},
       [](const Windows& w) {
         return PerByte(w, [](const Windows& x, std::size_t i) {
           const std::size_t p = i - i % 3;
           return i % 3 == 1 ? std::min(x.a[p], x.b[p + 2]) : x.d[i];
         });
       }},
      {"channel minimum into", 29, {2, 1, 0, 0, kW, kH, 0, 4, 0, 0},
       [](const Windows& w) {
         return PerByte(w, [](const Windows& x, std::size_t i) {
           const std::size_t p = i - i % 3;
           return i % 3 == 0 ? std::min(x.a[p + 2], x.d[i]) : x.d[i];
         });
       }},
      {"channel copy", 43, {1, 1, 0, 0, kW, kH, 2, 4, 0, 0},
       [](const Windows& w) { return PerByte(w, [](const Windows& x, std::size_t i) { return i % 3 == 2 ? x.a[i - 1] : x.d[i]; }); }},
      {"self-weighted blend", 32, {1, 0, 0, 2, 0, 0, kW, kH, 4, 0, 0},
       [](const Windows& w) { return PerByte(w, [](const Windows& x, std::size_t i) { return Blend(x.a[i], x.b[i], x.a[i]); }); }},
      {"self-weighted blend in place", 34, {1, 0, 0, kW, kH, 4, 0, 0},
       [](const Windows& w) { return PerByte(w, [](const Windows& x, std::size_t i) { return Blend(x.a[i], x.d[i], x.a[i]); }); }},
      {"compare copy", 17, {1, 0, 0, 2, 0, 0, kW, kH, 4, 0, 0},
       [](const Windows& w) {
         Pixels out = w.d;
         for (std::size_t p = 0; p < out.size(); p += 3) {
           if (std::memcmp(&w.a[p], &w.b[p], 3) != 0) std::memcpy(&out[p], &w.a[p], 3);
         }
         return out;
       }},
  };
  for (const Case& c : cases) {
    GraphicsEngine engine;
    for (int n = 1; n <= 4; ++n) {
      GraphicWindow& r = Window(n);
      ASSERT_TRUE(OpenWindow(r, 0, 0, 0, 0, kW, kH, 0, 0));
      ASSERT_TRUE(CreatePicture(r, 24));
      testing::FillPattern(r, static_cast<std::uint32_t>(n) * 77);
    }
    // Some equal pixels for the compare copy.
    std::memcpy(Window(2).picture.At(1, 1), Window(1).picture.At(1, 1), 6);
    const Windows before{Packed(Window(1)), Packed(Window(2)), Packed(Window(3)), Packed(Window(4))};
    std::vector<std::uint8_t> operands = test::Dword(c.sub);
    for (std::int32_t v : c.operands) {
      const test::Bytes e = V(v);
      operands.insert(operands.end(), e.begin(), e.end());
    }
    test::ImageBuilder b;
    b.Op(0x0D1, {operands});
    testing::End(b);
    engine.Run(b.bytes());
    EXPECT_EQ(Packed(Window(4)), c.expect(before)) << c.name;
    EXPECT_TRUE(engine.Boxes().empty()) << c.name;
  }
}

// Pixels of window 1 are classified by colour: shadow key, transparent key, other.
TEST(CopyLibraryTest, ShadowCopiesTreatKeyPixelsApart) {
  const std::uint32_t shadow = 0x00102030, transparent = 0x00405060, factor = 0x00406080;
  struct Case {
    const char* name;
    std::uint32_t sub;
    std::int32_t shadow, transparent;
  };
  const Case cases[] = {{"shadow copy", 5, static_cast<std::int32_t>(shadow), -1},
                        {"shadow copy with transparency", 9, static_cast<std::int32_t>(shadow), static_cast<std::int32_t>(transparent)},
                        {"shadow compose", 13, static_cast<std::int32_t>(shadow), static_cast<std::int32_t>(transparent)}};
  for (const Case& c : cases) {
    GraphicsEngine engine;
    for (int n = 1; n <= 4; ++n) {
      GraphicWindow& r = Window(n);
      ASSERT_TRUE(OpenWindow(r, 0, 0, 0, 0, kW, kH, 0, 0));
      ASSERT_TRUE(CreatePicture(r, 24));
      testing::FillPattern(r, static_cast<std::uint32_t>(n) * 31);
    }
    // Column 0 is the shadow key, column 1 the transparent key.
    for (int y = 0; y < kH; ++y) {
      std::uint8_t* p = Window(1).picture.At(0, y);
      p[0] = 0x10, p[1] = 0x20, p[2] = 0x30;  // blue, green, red of 0x00102030
      p[3] = 0x40, p[4] = 0x50, p[5] = 0x60;
    }
    const Pixels src = Packed(Window(1)), back = Packed(Window(2)), dst = Packed(Window(4));
    const bool compose = c.sub == 13;
    std::vector<std::int32_t> ops = {static_cast<std::int32_t>(factor), c.shadow};
    if (c.sub != 5) ops.push_back(c.transparent);
    if (compose) {
      ops.insert(ops.end(), {2, 0, 0, 1, 0, 0, kW, kH, 4, 0, 0});
    } else {
      ops.insert(ops.end(), {1, 0, 0, kW, kH, 4, 0, 0});
    }
    std::vector<std::uint8_t> operands = test::Dword(c.sub);
    for (std::int32_t v : ops) {
      const test::Bytes e = V(v);
      operands.insert(operands.end(), e.begin(), e.end());
    }
    test::ImageBuilder b;
    b.Op(0x0D1, {operands});
    testing::End(b);
    engine.Run(b.bytes());
    Pixels expect(dst.size());
    for (std::size_t i = 0; i < expect.size(); ++i) {
      const std::size_t column = (i / 3) % kW;
      const std::uint8_t under = compose ? back[i] : dst[i];
      if (column == 0) {
        expect[i] = static_cast<std::uint8_t>(Bright(Part(factor, i % 3), under));
      } else if (column == 1 && c.transparent != -1) {
        expect[i] = under;
      } else {
        expect[i] = src[i];
      }
    }
    EXPECT_EQ(Packed(Window(4)), expect) << c.name;
  }
}

TEST(CopyLibraryTest, TransfersSwapsAndStretch) {
  GraphicsEngine engine;
  for (int n = 1; n <= 3; ++n) {
    GraphicWindow& r = Window(n);
    ASSERT_TRUE(OpenWindow(r, 0, 0, 0, 0, kW, kH, 0, 0));
    ASSERT_TRUE(CreatePicture(r, 24));
    testing::FillPattern(r, static_cast<std::uint32_t>(n) * 13);
  }
  const Pixels a = Packed(Window(1)), b2 = Packed(Window(2));
  test::ImageBuilder b;
  auto op = [&](std::uint32_t sub, std::initializer_list<test::Bytes> rest) {
    std::vector<std::uint8_t> operands = test::Dword(sub);
    for (const test::Bytes& e : rest) operands.insert(operands.end(), e.begin(), e.end());
    b.Op(0x0D1, {operands});
  };
  op(37, {V(1), V(1), V(1), V(2), V(2), testing::R(500)});  // 2 x 2 pixels = 12 bytes from variable 500
  op(39, {testing::R(500), V(3), V(0), V(0), V(2), V(2)});
  op(46, {V(1), V(0), V(0), V(kW), V(kH), V(2), V(0), V(0)});  // pixel swap
  op(44, {V(0), V(1), V(0), V(0), V(kW), V(kH), V(2), V(2), V(0), V(0)});  // channel swap blue <-> red
  testing::End(b);
  engine.Run(b.bytes());
  const GraphicWindow& w3 = Window(3);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(std::memcmp(w3.picture.At(x, y), &a[(static_cast<std::size_t>(y + 1) * kW + x + 1) * 3], 3), 0);
    }
  }
  // After the pixel swap 1 holds b2 and 2 holds a; then blue of 1 and red of 2 are exchanged.
  const Pixels one = Packed(Window(1)), two = Packed(Window(2));
  for (std::size_t p = 0; p < one.size(); p += 3) {
    EXPECT_EQ(one[p], a[p + 2]);
    EXPECT_EQ(one[p + 1], b2[p + 1]);
    EXPECT_EQ(two[p + 2], b2[p]);
    EXPECT_EQ(two[p], a[p]);
  }

  // Stretch 5 x 3 to 10 x 6 repeats every pixel twice in each direction.
  GraphicWindow& big = Window(5);
  ASSERT_TRUE(OpenWindow(big, 0, 0, 0, 0, 2 * kW, 2 * kH, 0, 0));
  ASSERT_TRUE(CreatePicture(big, 24));
  test::ImageBuilder s;
  std::vector<std::uint8_t> operands = test::Dword(41);
  for (std::int32_t v : {3, 0, 0, kW, kH, 5, 0, 0, 2 * kW, 2 * kH}) {
    const test::Bytes e = V(v);
    operands.insert(operands.end(), e.begin(), e.end());
  }
  s.Op(0x0D1, {operands});
  testing::End(s);
  base::ResetErrors();
  engine.Run(s.bytes());
  for (int y = 0; y < 2 * kH; ++y) {
    for (int x = 0; x < 2 * kW; ++x) ASSERT_EQ(std::memcmp(big.picture.At(x, y), w3.picture.At(x / 2, y / 2), 3), 0);
  }
}

TEST(CopyLibraryTest, EightBitPicturesAreReportedAndLeftAlone) {
  GraphicsEngine engine;
  GraphicWindow& src = Window(1);
  ASSERT_TRUE(OpenWindow(src, 0, 0, 0, 0, kW, kH, 0, 0));  // 8-bit
  GraphicWindow& dst = Window(2);
  ASSERT_TRUE(OpenWindow(dst, 0, 0, 0, 0, kW, kH, 0, 0));
  ASSERT_TRUE(CreatePicture(dst, 24));
  testing::FillPattern(dst, 3);
  const std::vector<std::uint8_t> before(dst.picture.pixels.begin(), dst.picture.pixels.end());
  test::ImageBuilder b;
  std::vector<std::uint8_t> operands = test::Dword(1);
  for (std::int32_t v : {0x00808080, 1, 0, 0, kW, kH, 2, 0, 0}) {
    const test::Bytes e = V(v);
    operands.insert(operands.end(), e.begin(), e.end());
  }
  b.Op(0x0D1, {operands});
  std::vector<std::uint8_t> cmp = test::Dword(17);
  for (std::int32_t v : {1, 0, 0, 2, 0, 0, kW, kH, 2, 0, 0}) {
    const test::Bytes e = V(v);
    cmp.insert(cmp.end(), e.begin(), e.end());
  }
  b.Op(0x0D1, {cmp});
  testing::End(b);
  engine.Run(b.bytes());
  EXPECT_EQ(std::vector<std::uint8_t>(dst.picture.pixels.begin(), dst.picture.pixels.end()), before);
  EXPECT_EQ(engine.BoxTexts(), (std::vector<std::string>{"8 bit window へ gradationt copy を実行しようとしました。 (TEST.SO4)",
                                                         "CmpCopy source と cmp の colorbit が違います。 (TEST.SO4)"}));
}

}  // namespace
}  // namespace graphics
