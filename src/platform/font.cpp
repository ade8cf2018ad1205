// Fonts through fontconfig (finding a file for a face name) and FreeType (one-bit glyphs).
//
// Face names: "ＭＳ ゴシック" stands for the installed gothic face, "ＭＳ 明朝" for the mincho
// face (the files given by SetFontFiles first, then the families below in order); any other
// name is looked up as a family, and a name no installed font has falls back to the gothic
// face, as the system chose a Japanese face for an unknown name.
//
// Metrics: a character height of s pixels is an em of s pixels; the cell height is the
// font's typographic ascent plus descent (OS/2 table; the hhea values when it has none) at
// that scale, each rounded. Japanese faces put their em box there, so cells are s high, as
// the games' layouts expect of their fixed-pitch faces. Advances are the hinted advances of the monochrome rendering.
#include "platform/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/text_codec.h"

namespace platform {
namespace {

// What the games' two built-in face names become, best first.
constexpr const char* kGothicFamilies[] = {"IPAGothic", "IPAゴシック", "Noto Sans Mono CJK JP", "Noto Sans CJK JP",
                                           "VL Gothic", "TakaoGothic", "Source Han Sans JP", "Droid Sans Japanese"};
constexpr const char* kMinchoFamilies[] = {"IPAMincho", "IPA明朝", "Noto Serif CJK JP", "TakaoMincho",
                                           "Source Han Serif JP"};
constexpr std::string_view kGothicName = "ＭＳ ゴシック";
constexpr std::string_view kMinchoName = "ＭＳ 明朝";
// A character every Japanese font has (亜).
constexpr FcChar32 kJapaneseProbe = 0x4E9C;
// Faces kept open with their glyphs; an old one is dropped when more are asked for.
constexpr std::size_t kFacesKept = 24;

struct Glyph {
  std::int32_t advance = 0;        // pixels
  std::int32_t left = 0, top = 0;  // ink origin: from the pen, and above the baseline
  std::int32_t width = 0, rows = 0, pitch = 0;
  std::vector<std::uint8_t> bits;  // rows * pitch bytes, FreeType's monochrome layout
};

// One FreeType face at one size with the glyphs it has drawn, keyed by Shift-JIS code.
struct FaceCore {
  FT_Face face = nullptr;
  std::string file;
  std::int32_t ascent = 0, cell_height = 0;
  std::unordered_map<std::uint16_t, Glyph> glyphs;
  ~FaceCore() {
    if (face) FT_Done_Face(face);
  }
};

struct Fonts {
  std::mutex lock;                      // fonts are used from the engine's thread; tools may share
  FT_Library library = nullptr;         // made on first use
  bool fontconfig_ready = false;        // FcInit succeeded
  std::string gothic_file, mincho_file; // the player's choice, UTF-8 paths
  std::map<std::pair<std::string, int>, std::string> resolved;  // (UTF-8 name, pitch) -> file
  std::map<std::pair<std::string, std::int32_t>, std::shared_ptr<FaceCore>> faces;  // (file, height)
  std::uint64_t faces_opened = 0;       // counts opens, to drop the oldest
  std::map<std::pair<std::string, std::int32_t>, std::uint64_t> face_age;
  bool warned_no_japanese = false;      // the missing-font line was printed
};
Fonts& GetFonts() {
  static Fonts fonts;
  return fonts;
}

void FontconfigAtExit() {
  Fonts& f = GetFonts();
  if (f.fontconfig_ready) FcFini();
  f.fontconfig_ready = false;
}

bool EnsureFontconfig(Fonts& f) {
  static const bool registered = std::atexit(&FontconfigAtExit) == 0;
  (void)registered;
  if (!f.fontconfig_ready) f.fontconfig_ready = FcInit() == FcTrue;
  return f.fontconfig_ready;
}

bool HasJapanese(FcPattern* font) {
  FcCharSet* set = nullptr;
  return FcPatternGetCharSet(font, FC_CHARSET, 0, &set) == FcResultMatch && FcCharSetHasChar(set, kJapaneseProbe);
}

std::string FileOf(FcPattern* font) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return {};
  return reinterpret_cast<const char*>(file);
}

// The first installed font of exactly this family (any of its names), regular style first.
std::string FindFamily(const std::string& family, bool need_japanese) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_CHARSET, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  std::string best;
  int best_score = 1 << 30;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    if (need_japanese && !HasJapanese(font)) continue;
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    const int score = std::abs(weight - FC_WEIGHT_REGULAR) + slant * 10;
    const std::string file = FileOf(font);
    if (!file.empty() && (score < best_score || (score == best_score && file < best))) {
      best = file;
      best_score = score;
    }
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return best;
}

// Whatever fontconfig offers for a generic family with Japanese glyphs, or any font at all.
std::string GenericFont(const char* generic, bool& japanese) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  japanese = false;
  if (font) {
    file = FileOf(font);
    japanese = HasJapanese(font);
    FcPatternDestroy(font);
  }
  FcPatternDestroy(pattern);
  return file;
}

bool Readable(const std::string& file) {
  std::FILE* f = file.empty() ? nullptr : std::fopen(file.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

std::string ResolveLocked(Fonts& f, const std::string& name, FacePitch pitch) {
  const auto key = std::make_pair(name, static_cast<int>(pitch));
  if (auto it = f.resolved.find(key); it != f.resolved.end()) return it->second;
  const bool mincho = name == kMinchoName;
  std::string file;
  const std::string& chosen = mincho ? f.mincho_file : f.gothic_file;
  if ((mincho || name == kGothicName) && Readable(chosen)) file = chosen;
  if (file.empty() && EnsureFontconfig(f)) {
    if (!mincho && name != kGothicName && !name.empty()) file = FindFamily(name, false);
    if (file.empty() && mincho) {
      for (const char* family : kMinchoFamilies) {
        if (!(file = FindFamily(family, true)).empty()) break;
      }
    }
    if (file.empty() && !mincho && Readable(f.gothic_file)) file = f.gothic_file;
    if (file.empty()) {
      for (const char* family : kGothicFamilies) {
        if (!(file = FindFamily(family, true)).empty()) break;
      }
    }
    bool japanese = true;
    if (file.empty()) file = GenericFont(mincho ? "serif" : "sans-serif", japanese);
    if (!japanese && !f.warned_no_japanese) {
      f.warned_no_japanese = true;
      std::fprintf(stderr,
                   "kobal: no font with Japanese characters is installed, so text may not show; "
                   "install a Japanese font such as IPAGothic (scripts/install-deps lists one)\n");
    }
  }
  f.resolved[key] = file;
  return file;
}

bool EnsureLibrary(Fonts& f) {
  if (!f.library && FT_Init_FreeType(&f.library) != 0) f.library = nullptr;
  return f.library != nullptr;
}

std::int32_t RoundScaled(std::int64_t units, std::int32_t em_pixels, std::int64_t units_per_em) {
  return static_cast<std::int32_t>((units * em_pixels * 2 + units_per_em) / (units_per_em * 2));
}

std::shared_ptr<FaceCore> OpenCore(Fonts& f, const std::string& file, std::int32_t height) {
  const auto key = std::make_pair(file, height);
  if (auto it = f.faces.find(key); it != f.faces.end()) {
    f.face_age[key] = ++f.faces_opened;
    return it->second;
  }
  if (!EnsureLibrary(f)) return nullptr;
  auto core = std::make_shared<FaceCore>();
  core->file = file;
  if (FT_New_Face(f.library, file.c_str(), 0, &core->face) != 0) {
    core->face = nullptr;
    return nullptr;
  }
  FT_Select_Charmap(core->face, FT_ENCODING_UNICODE);
  if (FT_IS_SCALABLE(core->face)) {
    FT_Set_Pixel_Sizes(core->face, 0, static_cast<FT_UInt>(height));
    const std::int64_t upem = core->face->units_per_EM > 0 ? core->face->units_per_EM : 1000;
    std::int64_t ascent = core->face->ascender, descent = -core->face->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(core->face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF && os2->sTypoAscender - os2->sTypoDescender > 0) {
      ascent = os2->sTypoAscender;
      descent = -os2->sTypoDescender;
    }
    core->ascent = RoundScaled(ascent, height, upem);
    core->cell_height = core->ascent + RoundScaled(descent, height, upem);
  } else if (core->face->num_fixed_sizes > 0) {
    FT_Select_Size(core->face, 0);
    core->ascent = static_cast<std::int32_t>(core->face->size->metrics.ascender >> 6);
    core->cell_height = static_cast<std::int32_t>(core->face->size->metrics.height >> 6);
  }
  if (f.faces.size() >= kFacesKept) {
    auto oldest = std::min_element(f.face_age.begin(), f.face_age.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
    f.faces.erase(oldest->first);
    f.face_age.erase(oldest);
  }
  f.faces[key] = core;
  f.face_age[key] = ++f.faces_opened;
  return core;
}

// The code point of one Shift-JIS character (1 or 2 bytes); U+FFFD when it has none.
std::uint32_t CodePoint(std::string_view sjis) {
  const std::string utf8 = SjisToUtf8(sjis);
  const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
  if (utf8.empty()) return 0xFFFD;
  if (u[0] < 0x80) return u[0];
  if ((u[0] & 0xE0) == 0xC0 && utf8.size() >= 2) return ((u[0] & 0x1Fu) << 6) | (u[1] & 0x3Fu);
  if ((u[0] & 0xF0) == 0xE0 && utf8.size() >= 3) {
    return ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
  }
  if ((u[0] & 0xF8) == 0xF0 && utf8.size() >= 4) {
    return ((u[0] & 0x07u) << 18) | ((u[1] & 0x3Fu) << 12) | ((u[2] & 0x3Fu) << 6) | (u[3] & 0x3Fu);
  }
  return 0xFFFD;
}

const Glyph& GlyphOf(FaceCore& core, std::string_view sjis) {
  const auto b0 = static_cast<unsigned char>(sjis[0]);
  const std::uint16_t code =
      sjis.size() >= 2 ? static_cast<std::uint16_t>(b0 << 8 | static_cast<unsigned char>(sjis[1])) : b0;
  auto [it, fresh] = core.glyphs.try_emplace(code);
  Glyph& g = it->second;
  if (!fresh) return g;
  FT_Face face = core.face;
  const FT_UInt index = FT_Get_Char_Index(face, CodePoint(sjis));
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return g;
  const FT_GlyphSlot slot = face->glyph;
  g.advance = static_cast<std::int32_t>((slot->advance.x + 32) >> 6);
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.rows == 0 || bitmap.width == 0) return g;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<std::int32_t>(bitmap.width);
  g.rows = static_cast<std::int32_t>(bitmap.rows);
  g.pitch = (g.width + 7) / 8;
  g.bits.resize(static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.pitch));
  for (std::int32_t r = 0; r < g.rows; ++r) {
    std::memcpy(&g.bits[static_cast<std::size_t>(r * g.pitch)], bitmap.buffer + r * bitmap.pitch,
                static_cast<std::size_t>(g.pitch));
    // Pixels past the width stay clear, so rows can be ORed a byte at a time.
    if (g.width & 7) g.bits[static_cast<std::size_t>(r * g.pitch + g.pitch - 1)] &= static_cast<std::uint8_t>(0xFF00u >> (g.width & 7));
  }
  return g;
}

// Byte count of the character at the front of `text`: a lead byte with a byte after it
// makes a pair.
std::size_t CharBytes(std::string_view text) {
  return text.size() >= 2 && IsSjisLead(static_cast<unsigned char>(text[0])) ? 2 : 1;
}

void ClearSpan(const MaskView& mask, std::int32_t y, std::int32_t x0, std::int32_t x1) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, mask.width);
  if (y < 0 || y >= mask.height || x0 >= x1) return;
  std::uint8_t* row = mask.bits + static_cast<std::ptrdiff_t>(y) * mask.stride;
  for (std::int32_t x = x0; x < x1;) {
    if ((x & 7) == 0 && x + 8 <= x1) {
      const std::int32_t bytes = (x1 - x) / 8;
      std::memset(row + x / 8, 0, static_cast<std::size_t>(bytes));
      x += bytes * 8;
    } else {
      row[x >> 3] &= static_cast<std::uint8_t>(~(0x80u >> (x & 7)));
      ++x;
    }
  }
}

// ORs one row of `width` glyph pixels into the mask row at x.
void OrRow(std::uint8_t* row, std::int32_t mask_width, std::int32_t x, const std::uint8_t* src, std::int32_t width) {
  if (x >= 0 && x + width <= mask_width) {
    const int shift = x & 7;
    std::uint8_t* out = row + (x >> 3);
    const std::int32_t bytes = (width + 7) / 8;
    for (std::int32_t i = 0; i < bytes; ++i) {
      out[i] |= static_cast<std::uint8_t>(src[i] >> shift);
      // The carry lands inside the row: the glyph's last pixel is at x + width - 1.
      if (shift && (x + 8 * i + 8 - shift) < x + width) out[i + 1] |= static_cast<std::uint8_t>(src[i] << (8 - shift));
    }
    return;
  }
  for (std::int32_t i = 0; i < width; ++i) {
    const std::int32_t px = x + i;
    if (px < 0 || px >= mask_width) continue;
    if (src[i >> 3] & (0x80u >> (i & 7))) row[px >> 3] |= static_cast<std::uint8_t>(0x80u >> (px & 7));
  }
}

class FreeTypeFace final : public FontFace {
 public:
  explicit FreeTypeFace(std::shared_ptr<FaceCore> core) : m_core(std::move(core)) {}

  TextExtent Extent(std::string_view sjis, std::int32_t spacing) override {
    std::lock_guard guard(GetFonts().lock);
    TextExtent e{0, sjis.empty() ? 0 : m_core->cell_height};
    while (!sjis.empty()) {
      const std::size_t n = CharBytes(sjis);
      e.width += GlyphOf(*m_core, sjis.substr(0, n)).advance + spacing;
      sjis.remove_prefix(n);
    }
    return e;
  }

  TextExtent Draw(std::string_view sjis, std::int32_t spacing, const MaskView& mask, std::int32_t x,
                  std::int32_t y) override {
    const TextExtent e = Extent(sjis, spacing);
    std::lock_guard guard(GetFonts().lock);
    for (std::int32_t r = 0; r < e.height; ++r) ClearSpan(mask, y + r, x, x + e.width);
    std::int32_t pen = x;
    const std::int32_t baseline = y + m_core->ascent;
    while (!sjis.empty()) {
      const std::size_t n = CharBytes(sjis);
      const Glyph& g = GlyphOf(*m_core, sjis.substr(0, n));
      for (std::int32_t r = 0; r < g.rows; ++r) {
        const std::int32_t my = baseline - g.top + r;
        if (my < 0 || my >= mask.height) continue;
        OrRow(mask.bits + static_cast<std::ptrdiff_t>(my) * mask.stride, mask.width, pen + g.left,
              &g.bits[static_cast<std::size_t>(r * g.pitch)], g.width);
      }
      pen += g.advance + spacing;
      sjis.remove_prefix(n);
    }
    return e;
  }

  const std::string& File() const override { return m_core->file; }
  std::int32_t Ascent() const override { return m_core->ascent; }

 private:
  std::shared_ptr<FaceCore> m_core;
};

}  // namespace

void ReleaseFonts() {
  Fonts& f = GetFonts();
  std::lock_guard guard(f.lock);
  f.faces.clear();
  f.face_age.clear();
  f.resolved.clear();
  if (f.library) FT_Done_FreeType(f.library);
  f.library = nullptr;
  if (f.fontconfig_ready) FcFini();
  f.fontconfig_ready = false;
}

void ForgetGlyphs() {
  Fonts& f = GetFonts();
  std::lock_guard guard(f.lock);
  for (auto& [key, core] : f.faces) core->glyphs.clear();
}

bool JapaneseFontInstalled() {
  Fonts& f = GetFonts();
  std::lock_guard guard(f.lock);
  if (!EnsureFontconfig(f)) return false;
  bool japanese = false;
  GenericFont("sans-serif", japanese);
  return japanese;
}

std::string ResolveFontFile(std::string_view sjis_face, FacePitch pitch) {
  Fonts& f = GetFonts();
  const std::string name = SjisToUtf8(sjis_face);
  std::lock_guard guard(f.lock);
  return ResolveLocked(f, name, pitch);
}

std::unique_ptr<FontFace> OpenFontFace(std::string_view sjis_face, std::int32_t char_height, FacePitch pitch) {
  Fonts& f = GetFonts();
  const std::string name = SjisToUtf8(sjis_face);
  std::lock_guard guard(f.lock);
  std::string file = ResolveLocked(f, name, pitch);
  std::shared_ptr<FaceCore> core = file.empty() ? nullptr : OpenCore(f, file, std::max(char_height, 1));
  if (!core && name != kGothicName) {
    // A file that would not open: the gothic face stands in.
    file = ResolveLocked(f, std::string(kGothicName), pitch);
    if (!file.empty()) core = OpenCore(f, file, std::max(char_height, 1));
  }
  if (!core) return nullptr;
  return std::make_unique<FreeTypeFace>(std::move(core));
}

void SetFontFiles(std::string gothic_file, std::string mincho_file) {
  Fonts& f = GetFonts();
  std::lock_guard guard(f.lock);
  f.gothic_file = std::move(gothic_file);
  f.mincho_file = std::move(mincho_file);
  f.resolved.clear();
}

std::vector<std::string> FixedPitchJapaneseFaces() {
  Fonts& f = GetFonts();
  std::lock_guard guard(f.lock);
  std::vector<std::string> out;
  if (!EnsureFontconfig(f)) return out;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_CHARSET, FC_FONTFORMAT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    int spacing = FC_PROPORTIONAL;
    if (FcPatternGetInteger(font, FC_SPACING, 0, &spacing) != FcResultMatch || spacing < FC_DUAL) continue;
    FcChar8* format = nullptr;
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch && format &&
        std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0 &&
        std::strcmp(reinterpret_cast<const char*>(format), "CFF") != 0) {
      continue;  // outline fonts only
    }
    if (!HasJapanese(font)) continue;
    // The Japanese family name when the font has one, as a Japanese desktop lists it.
    FcChar8* family = nullptr;
    FcChar8* chosen = nullptr;
    for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &family) == FcResultMatch; ++k) {
      FcChar8* lang = nullptr;
      if (!chosen) chosen = family;
      if (FcPatternGetString(font, FC_FAMILYLANG, k, &lang) == FcResultMatch && lang &&
          std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0) {
        chosen = family;
        break;
      }
    }
    if (!chosen) continue;
    const std::string name = Utf8ToSjis(reinterpret_cast<const char*>(chosen));
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return out;
}

}  // namespace platform
