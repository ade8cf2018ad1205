#include "text/glyphs.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "graphics/graphics_fixture.h"
#include "platform/font.h"
#include "platform/text_codec.h"
#include "script/variables.h"
#include "tests/support/fonts.h"

namespace text {
namespace {

using graphics::GraphicWindow;
using graphics::testing::GraphicsEngine;

class GlyphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlyphs();
    ASSERT_TRUE(CreateKanjiWindow(256, 64));
  }
  void TearDown() override { ResetGlyphs(); }
  // An off-screen window of the given depth filled with one byte value.
  GraphicWindow& Picture(int n, int depth, std::uint8_t fill, std::int32_t w = 40, std::int32_t h = 20) {
    GraphicWindow& window = graphics::Window(n);
    EXPECT_TRUE(graphics::OpenWindow(window, 0, 0, 0, 0, w, h, 0, 0));
    EXPECT_TRUE(graphics::CreatePicture(window, depth));
    std::fill(window.picture.pixels.begin(), window.picture.pixels.end(), fill);
    return window;
  }
  GraphicsEngine engine_;
};

TEST_F(GlyphTest, PlainColouringWritesInkedPixelsOnly) {
  // Ink at (0,0), (2,0), (3,1) of the mask.
  SetMaskBit(0, 0, true);
  SetMaskBit(2, 0, true);
  SetMaskBit(3, 1, true);
  graphics::SetPaletteEntry(5, 60, 40, 20);
  GraphicWindow& w8 = Picture(1, 8, 9);
  ColourGlyph(w8, 5, 3, 2, 4, 2, false);
  GraphicWindow& w24 = Picture(2, 24, 7);
  ColourGlyph(w24, 5, 3, 2, 4, 2, false);
  const std::set<std::pair<int, int>> ink = {{3, 2}, {5, 2}, {6, 3}};
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inked = ink.count({x, y}) != 0;
      EXPECT_EQ(w8.picture.At(x, y)[0], inked ? 5 : 9) << x << "," << y;
      const std::uint8_t* p = w24.picture.At(x, y);
      EXPECT_EQ(p[0], inked ? 20 : 7);
      EXPECT_EQ(p[1], inked ? 40 : 7);
      EXPECT_EQ(p[2], inked ? 60 : 7);
    }
  }
}

TEST_F(GlyphTest, SupersampledColouringBlendsByInkedSubPixels) {
  SetSupersampling(true);
  // Output pixel i of row 0 gets i inked sub-pixels (pixel 0 none).
  const std::pair<int, int> subs[][4] = {{}, {{3, 1}}, {{4, 0}, {5, 0}}, {{6, 0}, {7, 0}, {6, 1}}, {{8, 0}, {9, 0}, {8, 1}, {9, 1}}};
  for (int i = 1; i <= 4; ++i) {
    for (int k = 0; k < i; ++k) SetMaskBit(subs[i][k].first, subs[i][k].second, true);
  }
  // Sub-pixel (2i + 1, 0) decides an 8-bit pixel: inked for pixels 2, 3 and 4.
  graphics::SetPaletteEntry(5, 60, 40, 20);
  GraphicWindow& w8 = Picture(1, 8, 9);
  ColourGlyph(w8, 5, 0, 0, 5, 1, false);
  const int expected8[] = {9, 9, 5, 5, 5};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w8.picture.At(i, 0)[0], expected8[i]) << i;

  ASSERT_TRUE(CreateBackupKanji(40, 20));
  ClearBackupKanji();
  SetBackupRecording(true);
  GraphicWindow& w24 = Picture(2, 24, 0);
  for (int i = 0; i < 5; ++i) {
    std::uint8_t* p = w24.picture.At(i, 0);
    p[0] = 200, p[1] = 100, p[2] = 10;
  }
  ColourGlyph(w24, 5, 0, 0, 5, 1, true);
  const int text[3] = {20, 40, 60}, old[3] = {200, 100, 10};
  const int weights[] = {-1, 144, 96, 48, 0};
  for (int i = 0; i < 5; ++i) {
    for (int c = 0; c < 3; ++c) {
      const int want = i == 0 ? old[c] : text[c] + (old[c] - text[c]) * weights[i] / 256;
      EXPECT_EQ(w24.picture.At(i, 0)[c], want) << "pixel " << i << " channel " << c;
    }
  }
  // The backup holds the same blend: composited onto the old colours it gives the same pixels
  // (an empty backup pixel, colour 0 and weight 255, keeps 255/256 of what is there).
  GraphicWindow& again = Picture(3, 24, 0);
  for (int i = 0; i < 5; ++i) {
    std::uint8_t* p = again.picture.At(i, 0);
    p[0] = 200, p[1] = 100, p[2] = 10;
  }
  script::SetVar(kVarTextStyle, 8);  // no widening of the rectangle
  ASSERT_TRUE(PutBackupKanji(0, 0, 5, 1, again, 0, 0, false));
  for (int i = 0; i < 5; ++i) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(again.picture.At(i, 0)[c], i == 0 ? old[c] * 255 / 256 : w24.picture.At(i, 0)[c]) << i;
    }
  }
  // An 8-bit target is refused.
  EXPECT_FALSE(PutBackupKanji(0, 0, 5, 1, w8, 0, 0, false));
}

TEST_F(GlyphTest, EmboldenWidensAcrossBytes) {
  struct Case {
    bool supersample;
    std::int32_t ink_x, width;
    std::set<int> inked;
  };
  const Case cases[] = {
      {false, 7, 8, {7, 8}},
      {false, 3, 5, {3, 4}},
      {true, 7, 8, {7, 8, 9, 10}},
      {true, 14, 15, {14, 15, 16, 17}},
  };
  for (const Case& c : cases) {
    ClearKanjiWindow();
    SetSupersampling(c.supersample);
    SetMaskBit(c.ink_x, 0, true);
    EmboldenMask(c.width, 2);
    for (int x = 0; x < 24; ++x) {
      EXPECT_EQ(MaskBit(x, 0), c.inked.count(x) != 0) << "ink at " << c.ink_x << ", column " << x;
    }
  }
}

TEST_F(GlyphTest, AntialiasQueriesAnswerByWeight) {
  test::ImageBuilder b;
  for (int g = 0; g <= 4; ++g) b.Op(0x0E7, {test::Byte(2), test::VarRef(100 + g), test::Value(g)});
  b.Op(0x0E7, {test::Byte(1), test::Value(4), test::Value(9)});
  b.Op(0x0E7, {test::Byte(2), test::VarRef(105), test::Value(4)});
  b.Op(0x000);
  engine_.Run(b.bytes(), 2);
  const int want[] = {0, 1, 1, 1, 0, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(script::GetVar(100 + i), want[i]) << i;
}

TEST_F(GlyphTest, StyleCellsAndShadowFollowTheMask) {
  KOBAL_SKIP_WITHOUT_JAPANESE_FONT();
  const std::string a = platform::Utf8ToSjis("亜");
  script::SetVar(kVarTextStyle, 0);
  const CharMetrics m = MeasureChar(a.c_str());
  ASSERT_GT(m.w, 4);
  GraphicWindow& plain = Picture(1, 8, 0, 64, 48);
  DrawGlyph(plain, a.c_str(), 10, 10, false);
  std::set<std::pair<int, int>> ink;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (plain.picture.At(x, y)[0] == 255) ink.insert({x, y});
    }
  }
  ASSERT_FALSE(ink.empty());
  // Shadow only: the text where the mask is, the shadow one pixel right and down elsewhere.
  script::SetVar(kVarTextStyle, 2);
  script::SetVar(kVarShadowColour, 3);
  GraphicWindow& shadow = Picture(2, 8, 0, 64, 48);
  DrawGlyph(shadow, a.c_str(), 10, 10, false);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const int want = ink.count({x, y}) ? 255 : ink.count({x - 1, y - 1}) ? 3 : 0;
      EXPECT_EQ(shadow.picture.At(x, y)[0], want) << x << "," << y;
    }
  }
  // Bold and shadow with the cell filled: the cell is two wider and one higher.
  script::SetVar(kVarTextStyle, 7);
  script::SetVar(kVarCellColour, 9);
  GraphicWindow& cell = Picture(3, 8, 0, 64, 48);
  DrawGlyph(cell, a.c_str(), 10, 10, false);
  int x0 = 64, y0 = 48, x1 = -1, y1 = -1;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (cell.picture.At(x, y)[0] == 0) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  const CharMetrics plain_metrics = m;
  EXPECT_EQ(x0, 10);
  EXPECT_EQ(y0, 10);
  EXPECT_EQ(x1 - x0 + 1, plain_metrics.w + 2);
  EXPECT_EQ(y1 - y0 + 1, plain_metrics.h + 1);
  script::SetVar(kVarTextStyle, 3);
  EXPECT_EQ(MeasureChar(a.c_str()).w, plain_metrics.w + 2);
  EXPECT_EQ(MeasureChar(a.c_str()).h, plain_metrics.h + 1);
}

TEST_F(GlyphTest, FontFitsTheProbeText) {
  KOBAL_SKIP_WITHOUT_JAPANESE_FONT();
  for (std::int32_t size : {12, 16, 24, 32}) {
    FontSelect(size, false, GothicFace());
    script::SetVar(kVarTextStyle, 8);
    const Extent probe = MeasureString(platform::Utf8ToSjis("亜位宇"));
    EXPECT_LE(probe.w, 3 * size) << size;
    EXPECT_LE(probe.h, size) << size;
    EXPECT_GE(probe.h, size - 2) << size;
  }
  // Supersampled: the font is made twice as high, measured in output pixels.
  FontSelect(16, true, MinchoFace());
  EXPECT_GT(FontMaskHeight(), 16);
  const Extent probe = MeasureString(platform::Utf8ToSjis("亜位宇"));
  EXPECT_LE(probe.w, 48);
  EXPECT_LE(probe.h, 16);
}

TEST_F(GlyphTest, UserCharacterCellsReplaceTheirCodes) {
  KOBAL_SKIP_WITHOUT_JAPANESE_FONT();
  // Cell 0 of the strip: a diagonal; cell 94 (two rows of cells further on a 16-cell row):
  // a single dot.
  GraphicWindow& source = Picture(4, 8, 0, 256, 112);
  for (int i = 0; i < 16; ++i) source.picture.At(i, i)[0] = 1;
  const int cell94_x = (94 % 16) * 16, cell94_y = (94 / 16) * 16;
  source.picture.At(cell94_x + 4, cell94_y + 5)[0] = 1;
  SetUserChars(source);
  script::SetVar(kVarTextStyle, 0);
  const CharMetrics space = MeasureChar(platform::Utf8ToSjis("　").c_str());
  const int dx = (space.w - 16) / 2, dy = (space.h - 16) / 2;
  struct Case {
    const char* code;
    std::set<std::pair<int, int>> ink;
  };
  std::set<std::pair<int, int>> diagonal;
  for (int i = 0; i < 16; ++i) diagonal.insert({dx + i, dy + i});
  const Case cases[] = {{"\xEB\x9F", diagonal}, {"\xEC\x40", {{dx + 4, dy + 5}}}, {"\xEB\x40", {}}};
  for (const Case& c : cases) {
    GraphicWindow& out = Picture(5, 8, 0, 64, 48);
    DrawGlyph(out, c.code, 0, 0, false);
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        EXPECT_EQ(out.picture.At(x, y)[0] != 0, c.ink.count({x, y}) != 0) << x << "," << y;
      }
    }
  }
}

TEST_F(GlyphTest, RegisteredCharacterCellAndRefusal) {
  GraphicWindow& source = Picture(4, 24, 0, 40, 40);
  for (int i = 0; i < 20; ++i) source.picture.At(i, 0)[2] = 200;  // top row red
  ASSERT_TRUE(RegisterChar(3, 0, source, 0, 0, 20, 4));
  GraphicWindow& eight = Picture(5, 8, 0, 40, 40);
  EXPECT_FALSE(RegisterChar(3, 0, eight, 0, 0, 20, 4));
  EXPECT_FALSE(RegisterChar(32, 0, source, 0, 0, 20, 4));
  EXPECT_FALSE(RegisterChar(3, 0, source, 0, 0, 82, 4));
  // Plain style with the cell filled: a cell of 20 x (20 + 4).
  script::SetVar(kVarTextStyle, 4);
  script::SetVar(kVarCellColour, 1);
  graphics::SetPaletteEntry(1, 0, 0, 90);
  graphics::SetPaletteEntry(255, 255, 255, 255);
  GraphicWindow& out = Picture(6, 24, 0, 40, 40);
  DrawRegisteredChar(out, "3", 20, 2, 2, false);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool in_cell = x >= 2 && x < 22 && y >= 2 && y < 26;
      const std::uint8_t* p = out.picture.At(x, y);
      const int want_blue = !in_cell ? 0 : y == 2 ? 255 : 90;
      EXPECT_EQ(p[0], want_blue) << x << "," << y;
    }
  }
  EXPECT_TRUE(engine_.BoxTexts().empty());
  DrawRegisteredChar(out, "4", 20, 2, 2, false);
  ASSERT_EQ(engine_.BoxTexts().size(), 1u);
  EXPECT_EQ(engine_.BoxTexts()[0], "登録文字が登録されていません(20ドット) (TEST.SO4)");
}

TEST(DefMoji, FromAn8BitWindowAsksAgain) {
  GraphicsEngine engine({platform::box::kAnswerYes, platform::box::kAnswerNo});
  graphics::GraphicWindow& eight = graphics::Window(5);
  ASSERT_TRUE(graphics::OpenWindow(eight, 0, 0, 0, 0, 40, 40, 0, 0));
  ASSERT_TRUE(graphics::CreatePicture(eight, 8));
  test::ImageBuilder b;
  b.Op(0x0D1, {test::Dword(48), test::Value(1), test::Value(0), test::Value(5), test::Value(2), test::Value(3),
               test::Value(20), test::Value(4)});
  b.Op(0x200, {test::VarRef(100), test::Value(1)});
  b.Op(0x000);
  engine.Run(b.bytes(), 2);
  const auto texts = engine.BoxTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "_set_def_moji 再度登録しますか(x:2 / y:3 / fontsize:20 / ybase:4 ) (TEST.SO4)");
  EXPECT_EQ(engine.Boxes()[0].flags, 51);
  EXPECT_EQ(script::GetVar(100), 1);
}

TEST_F(GlyphTest, EnumeratedFacesAreJapaneseFixedPitch) {
  EnumFonts();
  EXPECT_LE(FontList().size(), 64u);
  for (const std::string& face : FontList()) {
    EXPECT_NE(face[0], '@');
    EXPECT_NE(face, GothicFace());
    EXPECT_NE(face, MinchoFace());
  }
  if (platform::JapaneseFontInstalled()) {
    EXPECT_FALSE(FontList().empty());
  }
}

}  // namespace
}  // namespace text
