#include "graphics/loadgrph_draw.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace graphics {
namespace {

constexpr std::uint8_t kBackground = 0xAA;

// A canvas with rows padded past the width, filled with the background, so that any write
// outside the rectangle or into the padding shows.
struct TestCanvas {
  std::vector<std::uint8_t> bytes;
  Canvas c;
  TestCanvas(std::int32_t w, std::int32_t h, int depth) {
    c.width = w;
    c.height = h;
    c.depth = depth;
    c.stride = (w + 3) * depth / 8;
    bytes.assign(static_cast<std::size_t>(c.stride) * static_cast<std::size_t>(h), kBackground);
    c.pixels = bytes.data();
  }
  std::uint8_t At(int x, int y, int channel = 0) const {
    return bytes[static_cast<std::size_t>(y * c.stride + x * (c.depth / 8) + channel)];
  }
};

DecodedPicture Indexed(std::int32_t w, std::int32_t h, std::function<std::uint8_t(int, int)> f) {
  DecodedPicture p;
  p.width = w;
  p.height = h;
  p.depth = 8;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.pixels.push_back(f(x, y));
  p.valid = std::int64_t{w} * h;
  return p;
}

DecodedPicture Colour(std::int32_t w, std::int32_t h, std::function<std::uint32_t(int, int)> f) {
  DecodedPicture p;
  p.width = w;
  p.height = h;
  p.depth = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = f(x, y);  // 0x00RRGGBB
      p.pixels.insert(p.pixels.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                       static_cast<std::uint8_t>(v >> 16)});
    }
  p.valid = std::int64_t{w} * h;
  return p;
}

TEST(LoadDraw, PackedPicturesUseKeysOffsetsAndClipping) {
  // Picture 4 x 3, value = x + 4y (0-11).
  const DecodedPicture pic = Indexed(4, 3, [](int x, int y) { return static_cast<std::uint8_t>(x + 4 * y); });
  struct Case {
    std::string_view name;
    std::function<DrawnRect(Canvas&)> draw;
    DrawnRect rect;
    // Expected canvas value at (x, y) of a 6 x 4 canvas, given the picture value v there
    // (-1 where no picture pixel lands).
    std::function<int(int v)> expect;
    std::int32_t px, py;  // where the picture's (0, 0) lands
  };
  const Case cases[] = {
      {"16 colours, offset 32, key 5",
       [&](Canvas& c) { return DrawPic16(c, pic, 1, 1, 5, 32); }, {1, 1, 4, 3},
       [](int v) { return v == 5 ? kBackground : v + 32; }, 1, 1},
      {"16 colours, key from the file",
       [&](Canvas& c) { DecodedPicture p = pic; p.key = 7; return DrawPic16(c, p, 0, 0, kKeyFromFile, 0); }, {0, 0, 4, 3},
       [](int v) { return v == 7 ? kBackground : v; }, 0, 0},
      {"256 colours, the key gets the offset",
       [&](Canvas& c) { return DrawPic256(c, pic, 0, 0, 3, 10); }, {0, 0, 4, 3},
       [](int v) { return v == 3 ? kBackground : v + 10; }, 0, 0},
      {"256 colours, a key above 255 never matches",
       [&](Canvas& c) { return DrawPic256(c, pic, 0, 0, 0x103, 0); }, {0, 0, 4, 3},
       [](int v) { return v; }, 0, 0},
      {"256 colours, no key",
       [&](Canvas& c) { DecodedPicture p = pic; p.key = 2; return DrawPic256(c, p, 0, 0, kKeyNone, 0); }, {0, 0, 4, 3},
       [](int v) { return v; }, 0, 0},
      {"cut at the top-left",
       [&](Canvas& c) { return DrawPic256(c, pic, -2, -1, kKeyNone, 0); }, {0, 0, 2, 2},
       [](int v) { return v; }, -2, -1},
      {"cut at the bottom-right",
       [&](Canvas& c) { return DrawPic256(c, pic, 4, 2, kKeyNone, 0); }, {4, 2, 2, 2},
       [](int v) { return v; }, 4, 2},
      {"wholly outside", [&](Canvas& c) { return DrawPic256(c, pic, 6, 0, kKeyNone, 0); }, {0, 0, 0, 0},
       [](int) { return kBackground; }, 6, 0},
  };
  for (const Case& c : cases) {
    TestCanvas t(6, 4, 8);
    DrawnRect r = c.draw(t.c);
    EXPECT_EQ(r.x, c.rect.x) << c.name;
    EXPECT_EQ(r.y, c.rect.y) << c.name;
    EXPECT_EQ(r.w, c.rect.w) << c.name;
    EXPECT_EQ(r.h, c.rect.h) << c.name;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        int sx = x - c.px, sy = y - c.py;
        int want = sx >= 0 && sx < 4 && sy >= 0 && sy < 3 ? c.expect(sx + 4 * sy) : kBackground;
        ASSERT_EQ(t.At(x, y), want) << c.name << " at " << x << "," << y;
      }
    for (int y = 0; y < 4; ++y)
      for (int x = 6; x < 9; ++x) ASSERT_EQ(t.At(x, y), kBackground) << c.name << " padding";
  }
}

TEST(LoadDraw, OnlyDecodedPixelsAreDrawn) {
  DecodedPicture pic = Indexed(4, 3, [](int, int) { return std::uint8_t{1}; });
  pic.valid = 6;  // a stream that stopped in the second row
  TestCanvas t(4, 3, 8);
  DrawPic256(t.c, pic, 0, 0, kKeyNone, 0);
  EXPECT_EQ(t.At(1, 1), 1);
  EXPECT_EQ(t.At(2, 1), kBackground);
  EXPECT_EQ(t.At(0, 2), kBackground);
}

TEST(LoadDraw, TrueColourPicturesAndTheirKeys) {
  const DecodedPicture colour = Colour(3, 2, [](int x, int y) { return 0x102030u * static_cast<std::uint32_t>(x + 1) + static_cast<std::uint32_t>(y); });
  DecodedPicture grey = Indexed(3, 2, [](int x, int y) { return static_cast<std::uint8_t>(10 * x + y); });
  grey.grey = true;
  DecodedPicture palettized = Indexed(3, 2, [](int x, int) { return static_cast<std::uint8_t>(x); });
  palettized.palette_size = 4;
  const std::uint8_t table[16] = {1, 2, 3, 0, 4, 5, 6, 0, 4, 5, 6, 0, 9, 9, 9, 0};
  std::copy(table, table + 16, palettized.palette.begin());

  struct Case {
    std::string_view name;
    std::function<void(Canvas&)> draw;
    int x, y;
    std::uint8_t b, g, r;   // expected pixel
  };
  const Case cases[] = {
      {"pt1 pixel", [&](Canvas& c) { DrawPt1(c, colour, 0, 0, kKeyNone, 7); }, 1, 0, 0x60, 0x40, 0x20},
      {"pt1 key as 0x00RRGGBB", [&](Canvas& c) { DrawPt1(c, colour, 0, 0, 0x204060, 7); }, 1, 0, kBackground, kBackground, kBackground},
      {"pt1 file key", [&](Canvas& c) { DecodedPicture p = colour; p.key = 0x102031; DrawPt1(c, p, 0, 0, kKeyFromFile, 7); },
       0, 1, kBackground, kBackground, kBackground},
      {"pt1 grey, red only", [&](Canvas& c) { DrawPt1(c, grey, 0, 0, kKeyNone, 4); }, 2, 1, kBackground, kBackground, 21},
      {"pt1 grey, blue only", [&](Canvas& c) { DrawPt1(c, grey, 0, 0, kKeyNone, 1); }, 2, 1, 21, kBackground, kBackground},
      {"pt1 grey, all channels", [&](Canvas& c) { DrawPt1(c, grey, 0, 0, kKeyNone, 3); }, 2, 1, 21, 21, 21},
      {"bitmap through its table", [&](Canvas& c) { DrawBitmap24(c, palettized, 0, 0, kKeyNone); }, 2, 0, 4, 5, 6},
      // Key 0x00BBGGRR = blue 4, green 5, red 6: entry 1 is the first that equals it; entry
      // 2 has the same colour and stays opaque.
      {"bitmap key takes the first equal entry", [&](Canvas& c) { DrawBitmap24(c, palettized, 0, 0, 0x040506); }, 1, 0,
       kBackground, kBackground, kBackground},
      {"bitmap key, a later equal entry is opaque", [&](Canvas& c) { DrawBitmap24(c, palettized, 0, 0, 0x040506); }, 2, 0, 4, 5, 6},
      {"24-bit bitmap key as 0x00RRGGBB", [&](Canvas& c) { DrawBitmap24(c, colour, 0, 0, 0x306090); }, 2, 0,
       kBackground, kBackground, kBackground},
      {"256 colours through their own table", [&](Canvas& c) {
         DecodedPicture p = palettized;
         p.stored[0] = p.stored[1] = true;  // entry 2 left out: black
         DrawPic256To24(c, p, 0, 0, kKeyNone);
       }, 2, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TestCanvas t(3, 2, 24);
    c.draw(t.c);
    EXPECT_EQ(t.At(c.x, c.y, 0), c.b) << c.name;
    EXPECT_EQ(t.At(c.x, c.y, 1), c.g) << c.name;
    EXPECT_EQ(t.At(c.x, c.y, 2), c.r) << c.name;
  }
}

TEST(LoadDraw, ABitmapIsCutAtTheWindowEdge) {
  // 100 pixels wide at x = 60 in a window 128 wide: 68 columns.
  const DecodedPicture pic = Colour(100, 2, [](int, int) { return 0x010203u; });
  TestCanvas t(128, 4, 24);
  DrawnRect r = DrawBitmap24(t.c, pic, 60, 3, kKeyNone);
  EXPECT_EQ(r.w, 68);
  EXPECT_EQ(r.h, 1);
  EXPECT_EQ(t.At(127, 3, 0), 3);
  EXPECT_EQ(t.At(128, 3, 0), kBackground);  // padding of the row
}

}  // namespace
}  // namespace graphics
