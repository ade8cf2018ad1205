// Glyphs at 32 pixels: FreeType's own monochrome rendering of a character, the engine's
// first-time glyph (rasterised into the kanji window and coloured into a 24-bit picture,
// supersampled and plain), the same glyph again from the cache, and the colouring alone.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "graphics/palette.h"
#include "graphics/window.h"
#include "platform/font.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"
#include "text/glyphs.h"

namespace {

constexpr int kSize = 32;

// 64 different kanji, as a page of text brings them.
std::vector<std::string> Kanji() {
  std::vector<std::string> out;
  for (std::uint32_t code = 0x4E00; out.size() < 64; code += 37) {
    char utf8[4] = {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (code & 0x3F)), 0};
    const std::string sjis = platform::Utf8ToSjis(utf8);
    if (sjis.size() == 2) out.push_back(sjis);
  }
  return out;
}

std::vector<std::uint32_t> KanjiCodes() {
  std::vector<std::uint32_t> out;
  for (std::uint32_t code = 0x4E00; out.size() < 64; code += 37) {
    char utf8[4] = {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (code & 0x3F)), 0};
    if (platform::Utf8ToSjis(utf8).size() == 2) out.push_back(code);
  }
  return out;
}

void FreeTypeMono(benchmark::State& state) {
  const std::string file = platform::ResolveFontFile(text::GothicFace(), platform::FacePitch::Fixed);
  FT_Library library;
  FT_Face face;
  FT_Init_FreeType(&library);
  FT_New_Face(library, file.c_str(), 0, &face);
  FT_Set_Pixel_Sizes(face, 0, kSize);
  const std::vector<std::uint32_t> codes = KanjiCodes();
  for (auto _ : state) {
    for (std::uint32_t code : codes) {
      FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(codes.size()));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(FreeTypeMono);

class Scene {
 public:
  explicit Scene(bool supersample) {
    graphics::InitWindows(640, 480);
    graphics::CreatePalette();
    graphics::GraphicWindow& w = graphics::Window(1);
    graphics::OpenWindow(w, 0, 0, 0, 0, 640, 480, 0, 0);
    graphics::CreatePicture(w, 24);
    text::ResetGlyphs();
    text::CreateKanjiWindow(1632, 1204);
    text::FontSelect(kSize, supersample, text::GothicFace());
    script::SetVar(text::kVarTextStyle, 0);
  }
  graphics::GraphicWindow& window() { return graphics::Window(1); }
 private:
  test::Engine m_engine;
};

void Glyph(benchmark::State& state, bool supersample, bool cached) {
  Scene scene(supersample);
  const std::vector<std::string> kanji = Kanji();
  for (const std::string& k : kanji) text::DrawGlyph(scene.window(), k.c_str(), 10, 10, false);
  for (auto _ : state) {
    if (!cached) platform::ForgetGlyphs();
    for (const std::string& k : kanji) text::DrawGlyph(scene.window(), k.c_str(), 10, 10, false);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kanji.size()));
}
void FirstGlyph(benchmark::State& state) { Glyph(state, false, false); }
void FirstGlyphSupersampled(benchmark::State& state) { Glyph(state, true, false); }
void CachedGlyph(benchmark::State& state) { Glyph(state, false, true); }
void CachedGlyphSupersampled(benchmark::State& state) { Glyph(state, true, true); }
BENCHMARK(FirstGlyph);
BENCHMARK(FirstGlyphSupersampled);
BENCHMARK(CachedGlyph);
BENCHMARK(CachedGlyphSupersampled);

// The colouring of one 32 x 32 cell from a rasterised mask.
void Colouring(benchmark::State& state) {
  Scene scene(state.range(0) != 0);
  const std::string k = Kanji()[0];
  const text::Extent e = text::RenderGlyphMask(k.c_str(), 2, 0, false, false);
  for (auto _ : state) text::ColourGlyph(scene.window(), 255, 10, 10, e.w, e.h, false);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Colouring)->Arg(0)->Arg(1);

}  // namespace
