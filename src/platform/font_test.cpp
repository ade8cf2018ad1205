#include "platform/font.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "graphics/graphics_fixture.h"
#include "platform/text_codec.h"
#include "script/variables.h"
#include "tests/support/fonts.h"
#include "text/glyphs.h"

namespace platform {
namespace {

const std::string& Gothic() { return text::GothicFace(); }

// FreeType's own monochrome bitmap of one character of `file` at an em of `height` pixels.
struct Reference {
  int left = 0, top = 0, width = 0, rows = 0, pitch = 0;
  std::vector<unsigned char> bits;
  bool Ink(int x, int y) const { return bits[static_cast<std::size_t>(y * pitch + x / 8)] & (0x80 >> (x & 7)); }
};

Reference RenderWithFreeType(const std::string& file, int height, std::uint32_t code) {
  Reference r;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  EXPECT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(height));
  EXPECT_EQ(FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME), 0);
  const FT_Bitmap& b = face->glyph->bitmap;
  r.left = face->glyph->bitmap_left;
  r.top = face->glyph->bitmap_top;
  r.width = static_cast<int>(b.width);
  r.rows = static_cast<int>(b.rows);
  r.pitch = b.pitch;
  r.bits.assign(b.buffer, b.buffer + static_cast<std::size_t>(b.rows) * static_cast<std::size_t>(b.pitch));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return r;
}

struct GlyphCase {
  const char* utf8;
  std::uint32_t code;
  int height;
};
const GlyphCase kGlyphCases[] = {
    {"亜", 0x4E9C, 32}, {"あ", 0x3042, 16}, {"g", 'g', 32}, {"。", 0x3002, 24}, {"Ａ", 0xFF21, 17},
};

TEST(Font, MasksMatchFreeTypesOwnRendering) {
  KOBAL_SKIP_WITHOUT_JAPANESE_FONT();
  for (const GlyphCase& c : kGlyphCases) {
    std::unique_ptr<FontFace> face = OpenFontFace(Gothic(), c.height, FacePitch::Fixed);
    ASSERT_NE(face, nullptr);
    const Reference ref = RenderWithFreeType(face->File(), c.height, c.code);
    ASSERT_GT(ref.rows, 0) << c.utf8;
    // Drawn at an odd x so rows straddle mask bytes; the mask starts dirty to show clearing.
    constexpr int kW = 96, kH = 64, kStride = kW / 8, kX = 5, kY = 3;
    std::vector<std::uint8_t> bits(kStride * kH, 0xFF);
    const TextExtent e = face->Draw(Utf8ToSjis(c.utf8), 0, {bits.data(), kW, kH, kStride}, kX, kY);
    const int origin_x = kX + ref.left, origin_y = kY + face->Ascent() - ref.top;
    for (int y = kY; y < kY + e.height; ++y) {
      for (int x = kX; x < kX + e.width; ++x) {
        const int rx = x - origin_x, ry = y - origin_y;
        const bool want = rx >= 0 && ry >= 0 && rx < ref.width && ry < ref.rows && ref.Ink(rx, ry);
        const bool got = bits[static_cast<std::size_t>(y * kStride + x / 8)] & (0x80 >> (x & 7));
        EXPECT_EQ(got, want) << c.utf8 << " at " << x << "," << y;
      }
    }
  }
}

TEST(Font, EngineGlyphsArePaintedFromTheMask) {
  KOBAL_SKIP_WITHOUT_JAPANESE_FONT();
  graphics::testing::GraphicsEngine engine;
  text::ResetGlyphs();
  ASSERT_TRUE(text::CreateKanjiWindow(128, 64));
  text::FontSelect(32, false, Gothic());
  script::SetVar(text::kVarTextStyle, 0);
  graphics::GraphicWindow& window = graphics::Window(0);
  std::fill(window.picture.pixels.begin(), window.picture.pixels.end(), 0);
  const std::string a = Utf8ToSjis("亜");
  ASSERT_EQ(text::DrawGlyph(window, a.c_str(), 7, 4, true), 2);
  const Reference ref = RenderWithFreeType(text::FontFile(), text::FontMaskHeight(), 0x4E9C);
  std::unique_ptr<FontFace> face = OpenFontFace(Gothic(), 32, FacePitch::Fixed);
  const int origin_x = 7 + ref.left, origin_y = 4 + face->Ascent() - ref.top;
  for (int y = 0; y < graphics::testing::kScreenH; ++y) {
    for (int x = 0; x < graphics::testing::kScreenW; ++x) {
      const int rx = x - origin_x, ry = y - origin_y;
      const bool want = rx >= 0 && ry >= 0 && rx < ref.width && ry < ref.rows && ref.Ink(rx, ry);
      EXPECT_EQ(window.picture.At(x, y)[0], want ? 255 : 0) << x << "," << y;
      // The drawn cell reached the main window.
      EXPECT_EQ(engine.FramePixel(0, x, y) != 0, want) << x << "," << y;
    }
  }
  text::ResetGlyphs();
}

TEST(Font, FaceNamesResolveToInstalledFiles) {
  KOBAL_SKIP_WITHOUT_JAPANESE_FONT();
  const std::string gothic = ResolveFontFile(Gothic(), FacePitch::Fixed);
  const std::string mincho = ResolveFontFile(text::MinchoFace(), FacePitch::Fixed);
  EXPECT_FALSE(gothic.empty());
  EXPECT_FALSE(mincho.empty());
  // An unknown name takes the gothic face; a family name its own file.
  EXPECT_EQ(ResolveFontFile("NoSuchFaceAnywhere", FacePitch::Fixed), gothic);
  // The player's files win over the search.
  SetFontFiles(mincho, gothic);
  EXPECT_EQ(ResolveFontFile(Gothic(), FacePitch::Fixed), mincho);
  EXPECT_EQ(ResolveFontFile(text::MinchoFace(), FacePitch::Fixed), gothic);
  SetFontFiles("/no/such/font.ttf", "");
  EXPECT_EQ(ResolveFontFile(Gothic(), FacePitch::Fixed), gothic);
  SetFontFiles("", "");
}

}  // namespace
}  // namespace platform
