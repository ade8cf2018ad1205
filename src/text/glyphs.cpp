// Fonts and glyphs.
//
// Kanji window: width rounded up to 32 pixels, rows of width / 8 bytes, the leftmost pixel
// in the most significant bit, a set bit is ink. Every character is rasterised into its
// top-left corner. The part that earlier characters inked is cleared before each
// rasterisation, so a colouring wider than the character (character spacing, bold) reads
// empty mask there rather than what an earlier, wider character left.
//
// User-character strip: one bit per pixel, 4096 x 16, rows of 512 bytes; cell i at x = 16i.
//   cells   0-93   codes 0xEB9F-0xEBFC
//   cells  94-156  codes 0xEC40-0xEC7E
//   cells 157-187  codes 0xEC80-0xEC9E
//
// Registered characters: numbers 0-31, sizes 0-81, each size x size pixels; type 0 a mask
// (one byte a pixel, 0 or 255), type 1 colour (blue, green, red). The work picture is
// 82 x 82 pixels of 3 bytes, rows of 246 bytes.
//
// Backup kanji window: width x height pixels of blue, green, red, background weight; weight
// 255 with colour 0 is empty.
#include "text/glyphs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "base/error.h"
#include "graphics/blit.h"
#include "graphics/palette.h"
#include "platform/font.h"
#include "platform/memory.h"
#include "platform/text_codec.h"
#include "script/text_expand.h"
#include "script/variables.h"

namespace text {
namespace {

constexpr std::int32_t kStripWidth = 4096, kStripHeight = 16, kStripStride = kStripWidth / 8;
constexpr int kStripCells = 188;
constexpr int kRegisteredNumbers = 32, kRegisteredSizes = 82;
constexpr std::int32_t kWorkSide = 82, kWorkStride = kWorkSide * 3;
constexpr std::size_t kFontListMax = 64, kFaceNameMax = 255;

struct Registered {
  std::int32_t type = 0;       // 0 mask, 1 colour (stored per number)
  std::int32_t baseline = 0;   // pixels added below the character's cell
  std::array<std::vector<std::uint8_t>, kRegisteredSizes> bitmaps;  // by size; empty = none
};

struct Glyphs {
  std::string face;                          // main face name as last given (Shift-JIS)
  std::int32_t size = 16;                    // requested size S in pixels
  bool supersample = false;                  // F: the mask is in 2 x 2 sub-pixels
  std::int32_t mask_height = 0;              // character height the font was made with
  std::unique_ptr<platform::FontFace> font;  // the main font, fitted
  bool vertical = false;                     // the message display writes in columns
  platform::ByteBuffer kanji;                // the kanji window's bits
  std::int32_t kanji_w = 0, kanji_h = 0, kanji_stride = 0;
  std::int32_t dirty_w = 0, dirty_h = 0;     // top-left part that may hold ink
  std::array<int, 5> weights = {0, 144, 96, 48, 0};  // background weight by inked sub-pixels
  std::vector<std::uint8_t> strip;           // user-character strip, once set
  bool user_chars = false;                   // codes 0xEB/0xEC draw strip cells
  std::array<Registered, kRegisteredNumbers> registered;
  std::array<std::uint8_t, kWorkSide * kWorkStride> work{};  // registered-character work picture
  std::int32_t last_registered_size = kWorkSide;             // the size last drawn
  std::int32_t work_type = 0;                // type of the character in the work picture
  platform::ByteBuffer backup;               // backup kanji window, 4 bytes a pixel
  std::int32_t backup_w = 0, backup_h = 0;
  bool recording = false;                    // ColourGlyph also writes the backup
  std::unique_ptr<platform::FontFace> sub_font;  // secondary font of _sub_text
  std::vector<std::string> font_list;        // _enum_fonts' faces (Shift-JIS)
};
Glyphs s_glyphs;

struct GlyphTexts {
  std::string gothic = platform::Utf8ToSjis("ＭＳ ゴシック");
  std::string mincho = platform::Utf8ToSjis("ＭＳ 明朝");
  std::string probe = platform::Utf8ToSjis("亜位宇");
  std::string full_space = platform::Utf8ToSjis("　");
  std::string no_font = platform::Utf8ToSjis("フォントが選べません");
  std::string unregistered = platform::Utf8ToSjis("登録文字が登録されていません(%dドット)");
};
const GlyphTexts& Texts() {
  static const GlyphTexts texts;
  return texts;
}

std::int32_t Var(int index) { return script::VarInRange(index) ? script::GetVar(index) : 0; }

void EnsureKanji() {
  if (s_glyphs.kanji.empty()) CreateKanjiWindow(1632, 1204);
}

void EnsureFont() {
  if (!s_glyphs.font) FontSelect(s_glyphs.size, s_glyphs.supersample, s_glyphs.face.empty() ? Texts().gothic : s_glyphs.face);
}

platform::MaskView KanjiView() {
  return {s_glyphs.kanji.data(), s_glyphs.kanji_w, s_glyphs.kanji_h, s_glyphs.kanji_stride};
}

void ClearDirty() {
  const std::int32_t bytes = std::min((s_glyphs.dirty_w + 7) / 8, s_glyphs.kanji_stride);
  const std::int32_t rows = std::min(s_glyphs.dirty_h, s_glyphs.kanji_h);
  for (std::int32_t y = 0; y < rows; ++y) {
    std::memset(&s_glyphs.kanji[static_cast<std::size_t>(y) * static_cast<std::size_t>(s_glyphs.kanji_stride)], 0,
                static_cast<std::size_t>(bytes));
  }
  s_glyphs.dirty_w = s_glyphs.dirty_h = 0;
}

void MarkDirty(std::int32_t w, std::int32_t h) {
  s_glyphs.dirty_w = std::max(s_glyphs.dirty_w, w);
  s_glyphs.dirty_h = std::max(s_glyphs.dirty_h, h);
}

platform::TextExtent DrawRun(std::string_view bytes, std::int32_t spacing, std::int32_t x, std::int32_t y) {
  if (bytes.empty() || !s_glyphs.font) return {};
  return s_glyphs.font->Draw(bytes, spacing, KanjiView(), x, y);
}

platform::TextExtent RawExtent(std::string_view bytes) {
  EnsureFont();
  if (!s_glyphs.font) return {};
  platform::TextExtent e = s_glyphs.font->Extent(bytes, 0);
  if (s_glyphs.supersample) {
    e.width >>= 1;
    e.height >>= 1;
  }
  return e;
}

bool UserLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xF1); }

int StripCell(std::uint16_t code) {
  if (code >= 0xEB9F && code <= 0xEBFC) return code - 0xEB9F;
  if (code >= 0xEC40 && code <= 0xEC7E) return 94 + code - 0xEC40;
  if (code >= 0xEC80 && code <= 0xEC9E) return 157 + code - 0xEC80;
  return -1;
}

void CopyStripCell(int cell, std::int32_t x, std::int32_t y) {
  for (std::int32_t j = 0; j < 16; ++j) {
    for (std::int32_t i = 0; i < 16; ++i) {
      const std::int32_t sx = cell * 16 + i;
      if (s_glyphs.strip[static_cast<std::size_t>(j * kStripStride + sx / 8)] & (0x80u >> (sx & 7))) {
        SetMaskBit(x + i, y + j, true);
      }
    }
  }
}

// The rasterisation with user characters: runs of ordinary characters drawn as they are,
// each 0xEB/0xEC character a full-width space with its strip cell centred in it.
platform::TextExtent RenderWithUserChars(std::string_view bytes, std::int32_t spacing, bool vertical) {
  std::int32_t pos = 0, across = 0;
  std::size_t run = 0;
  auto flush = [&](std::size_t end) {
    if (end > run) {
      const platform::TextExtent e =
          vertical ? s_glyphs.font->Draw(bytes.substr(run, end - run), spacing, KanjiView(), 0, pos)
                   : DrawRun(bytes.substr(run, end - run), spacing, pos, 0);
      pos += vertical ? e.height : e.width;
      across = std::max(across, vertical ? e.width : e.height);
    }
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const std::size_t n = UserLead(c) && i + 1 < bytes.size() ? 2 : 1;
    if (n == 2 && (c == 0xEB || c == 0xEC)) {
      flush(i);
      const platform::TextExtent s =
          vertical ? s_glyphs.font->Draw(Texts().full_space, spacing, KanjiView(), 0, pos)
                   : DrawRun(Texts().full_space, spacing, pos, 0);
      const int cell = StripCell(static_cast<std::uint16_t>(c << 8 | static_cast<unsigned char>(bytes[i + 1])));
      if (cell >= 0 && s.width >= 16 && s.height >= 16) {
        const std::int32_t dx = (s.width - 16) / 2, dy = (s.height - 16) / 2;
        if (vertical) CopyStripCell(cell, dx, pos + dy);
        else CopyStripCell(cell, pos + dx, dy);
      }
      pos += vertical ? s.height : s.width;
      across = std::max(across, vertical ? s.width : s.height);
      run = i + 2;
    }
    i += n;
  }
  flush(bytes.size());
  return vertical ? platform::TextExtent{across, pos} : platform::TextExtent{pos, across};
}

struct StyleCells {
  Extent cell, shadow, text;  // sizes; shadow.w == 0: no shadow pass
};

StyleCells CellsFor(std::int32_t style, std::int32_t W, std::int32_t H) {
  const int s = style & 3;
  const bool keep = (style & 8) != 0;
  switch (s) {
    case 1: return keep ? StyleCells{{W, H}, {}, {W, H}} : StyleCells{{W + 1, H}, {}, {W + 1, H}};
    case 2: return keep ? StyleCells{{W, H}, {W - 1, H - 1}, {W, H}} : StyleCells{{W + 1, H + 1}, {W, H}, {W, H}};
    case 3:
      return keep ? StyleCells{{W, H}, {W - 1, H - 1}, {W, H}} : StyleCells{{W + 2, H + 1}, {W + 1, H}, {W + 1, H}};
    default: return {{W, H}, {}, {W, H}};
  }
}

void FillCell(graphics::GraphicWindow& window, int colour, std::int32_t x, std::int32_t y, Extent e) {
  if (e.w > 0 && e.h > 0) graphics::FillRect(0, colour, false, window, x, y, e.w, e.h, false);
}

// The shared passes of a drawn character: cell fill, shadow, text, present.
void PaintCell(graphics::GraphicWindow& window, std::int32_t x, std::int32_t y, std::int32_t W, std::int32_t H,
               bool record, bool present,
               void (*pass)(graphics::GraphicWindow&, int, std::int32_t, std::int32_t, std::int32_t, std::int32_t, bool)) {
  const std::int32_t style = Var(kVarTextStyle);
  const StyleCells cells = CellsFor(style, W, H);
  if (style & 4) FillCell(window, Var(kVarCellColour), x, y, cells.cell);
  if ((style & 3) >= 2 && cells.shadow.w > 0 && cells.shadow.h > 0) {
    pass(window, Var(kVarShadowColour), x + 1, y + 1, cells.shadow.w, cells.shadow.h, record);
  }
  pass(window, Var(kVarTextColour), x, y, cells.text.w, cells.text.h, record);
  if (present && window.kind == 1) graphics::PresentRect(window, x, y, cells.cell.w, cells.cell.h);
}


}  // namespace

const std::string& GothicFace() { return Texts().gothic; }
const std::string& MinchoFace() { return Texts().mincho; }

void FontSelect(std::int32_t size, bool supersample, std::string_view sjis_face) {
  s_glyphs.size = size;
  s_glyphs.supersample = supersample;
  s_glyphs.face = std::string(sjis_face.substr(0, 31));
  std::string face = s_glyphs.face;
  const std::int32_t target = supersample ? 2 * size : size;
  std::int32_t trial = size;
  for (;;) {
    const std::int32_t height = supersample ? 2 * trial : trial;
    s_glyphs.font = platform::OpenFontFace(face, std::max(height, 1), platform::FacePitch::Fixed);
    s_glyphs.mask_height = std::max(height, 1);
    if (!s_glyphs.font) return;  // no font installed at all: text draws nothing
    const platform::TextExtent probe = s_glyphs.font->Extent(Texts().probe, 0);
    if (probe.width <= 3 * target && probe.height <= target) return;
    if (--trial >= 1) continue;
    if (face != Texts().gothic) {
      face = Texts().gothic;
      trial = size;
      continue;
    }
    // Not even the fallback face fits: say so once and keep its smallest size.
    base::ErrorBox(Texts().no_font, 0);
    return;
  }
}

std::int32_t FontSize() { return s_glyphs.size; }
bool Supersampling() { return s_glyphs.supersample; }
void SetSupersampling(bool on) { s_glyphs.supersample = on; }
std::int32_t FontMaskHeight() {
  EnsureFont();
  return s_glyphs.mask_height;
}
const std::string& FontFile() {
  static const std::string kNone;
  EnsureFont();
  return s_glyphs.font ? s_glyphs.font->File() : kNone;
}

void SetVerticalWriting(bool on) { s_glyphs.vertical = on; }
bool VerticalWriting() { return s_glyphs.vertical; }

int CharBytes(const char* text) {
  if (!text || !*text) return 0;
  return platform::IsSjisLead(static_cast<unsigned char>(text[0])) && text[1] != 0 ? 2 : 1;
}

CharMetrics MeasureChar(const char* text) {
  const int n = CharBytes(text);
  if (n == 0) return {};
  const platform::TextExtent e = RawExtent(std::string_view(text, static_cast<std::size_t>(n)));
  CharMetrics m{e.width + Var(kVarCharSpacing), e.height + Var(kVarLineSpacing), n};
  const std::int32_t style = Var(kVarTextStyle);
  if (!(style & 8)) {
    switch (style & 3) {
      case 1: m.w += 1; break;
      case 2: m.w += 1; m.h += 1; break;
      case 3: m.w += 2; m.h += 1; break;
      default: break;
    }
  }
  return m;
}

Extent MeasureString(std::string_view text) {
  std::int32_t chars = 0;
  Extent e;
  const std::int32_t style = Var(kVarTextStyle);
  const bool widen = !(style & 8);
  if (!s_glyphs.vertical) {
    for (std::size_t i = 0; i < text.size(); ++chars) {
      i += platform::IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    }
    const platform::TextExtent raw = RawExtent(text);
    e = {raw.width + Var(kVarCharSpacing) * chars, raw.height + Var(kVarLineSpacing)};
    if (widen) {
      switch (style & 3) {
        case 1: e.w += chars; break;
        case 2: e.w += chars; e.h += 1; break;
        case 3: e.w += 2 * chars; e.h += 1; break;
        default: break;
      }
    }
    return e;
  }
  for (std::size_t i = 0; i < text.size(); ++chars) {
    const std::size_t n = platform::IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    const platform::TextExtent c = RawExtent(text.substr(i, n));
    e.w = std::max(e.w, c.width);
    e.h += c.height;
    i += n;
  }
  e.w += Var(kVarCharSpacing);
  e.h += Var(kVarLineSpacing) * chars;
  if (widen) {
    switch (style & 3) {
      case 1: e.h += chars; break;
      case 2: e.w += 1; e.h += chars; break;
      case 3: e.w += 2; e.h += chars; break;
      default: break;
    }
  }
  return e;
}

bool CreateKanjiWindow(std::int32_t width, std::int32_t height) {
  s_glyphs.kanji_w = s_glyphs.kanji_h = s_glyphs.kanji_stride = 0;
  s_glyphs.dirty_w = s_glyphs.dirty_h = 0;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  const std::int32_t rounded = (width + 31) / 32 * 32;
  if (!s_glyphs.kanji.Allocate(static_cast<std::uint64_t>(rounded / 8) * static_cast<std::uint64_t>(height))) return false;
  s_glyphs.kanji_w = rounded;
  s_glyphs.kanji_h = height;
  s_glyphs.kanji_stride = rounded / 8;
  return true;
}

void ClearKanjiWindow() {
  std::fill(s_glyphs.kanji.begin(), s_glyphs.kanji.end(), 0);
  s_glyphs.dirty_w = s_glyphs.dirty_h = 0;
}

bool MaskBit(std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0 || x >= s_glyphs.kanji_w || y >= s_glyphs.kanji_h) return false;
  return s_glyphs.kanji[static_cast<std::size_t>(y * s_glyphs.kanji_stride + x / 8)] & (0x80u >> (x & 7));
}

void SetMaskBit(std::int32_t x, std::int32_t y, bool ink) {
  EnsureKanji();
  if (x < 0 || y < 0 || x >= s_glyphs.kanji_w || y >= s_glyphs.kanji_h) return;
  std::uint8_t& b = s_glyphs.kanji[static_cast<std::size_t>(y * s_glyphs.kanji_stride + x / 8)];
  const auto bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
  b = ink ? static_cast<std::uint8_t>(b | bit) : static_cast<std::uint8_t>(b & ~bit);
  if (ink) MarkDirty(x + 1, y + 1);
}

void EmboldenMask(std::int32_t w, std::int32_t h) {
  EnsureKanji();
  const int reach = s_glyphs.supersample ? 3 : 1;
  const std::int32_t rows = std::min(h, s_glyphs.kanji_h);
  for (std::int32_t y = 0; y < rows; ++y) {
    for (int k = 0; k < reach; ++k) SetMaskBit(w + k, y, false);
  }
  // The widened ink covers columns 0 .. w + reach - 1.
  const std::int32_t bytes = std::min((w + reach + 7) / 8, s_glyphs.kanji_stride);
  for (std::int32_t y = 0; y < rows; ++y) {
    std::uint8_t* row = &s_glyphs.kanji[static_cast<std::size_t>(y) * static_cast<std::size_t>(s_glyphs.kanji_stride)];
    unsigned previous = 0;
    for (std::int32_t i = 0; i < bytes; ++i) {
      const unsigned v = previous << 8 | row[i];
      unsigned wide = v | v >> 1;
      if (reach == 3) wide |= v >> 2 | v >> 3;
      previous = row[i];
      row[i] = static_cast<std::uint8_t>(wide);
    }
  }
  MarkDirty(w + reach, h);
}

Extent RenderGlyphMask(const char* text, int bytes, std::int32_t spacing, bool bold, bool vertical) {
  EnsureKanji();
  EnsureFont();
  ClearDirty();
  if (!s_glyphs.font || bytes <= 0) return {};
  if (s_glyphs.supersample) spacing *= 2;
  const std::string_view run(text, static_cast<std::size_t>(bytes));
  platform::TextExtent e;
  if (s_glyphs.user_chars) {
    e = RenderWithUserChars(run, spacing, vertical);
  } else if (!vertical) {
    e = DrawRun(run, spacing, 0, 0);
  } else {
    for (std::size_t i = 0; i < run.size();) {
      const std::size_t n = platform::IsSjisLead(static_cast<unsigned char>(run[i])) && i + 1 < run.size() ? 2 : 1;
      const platform::TextExtent c = DrawRun(run.substr(i, n), 0, 0, e.height);
      e.width = std::max(e.width, c.width);
      e.height += c.height + spacing;
      i += n;
    }
  }
  MarkDirty(e.width, e.height);
  if (bold) EmboldenMask(e.width, e.height);
  if (s_glyphs.supersample) {
    e.width >>= 1;
    e.height >>= 1;
  }
  return {e.width, e.height};
}

void SetAntialiasWeight(int group, int weight) {
  if (group >= 1 && group <= 4) s_glyphs.weights[static_cast<std::size_t>(group)] = std::clamp(weight, 0, 255);
}
int AntialiasWeight(int group) { return group >= 1 && group <= 4 ? s_glyphs.weights[static_cast<std::size_t>(group)] : 0; }

void ColourGlyph(graphics::GraphicWindow& window, int colour, std::int32_t x, std::int32_t y, std::int32_t w,
                 std::int32_t h, bool record) {
  graphics::Picture& p = window.picture;
  if (!window.Exists() || s_glyphs.kanji.empty()) return;
  const auto index = static_cast<std::uint8_t>(colour);
  const std::uint8_t* bgr = graphics::ScriptPalette() + 4 * index;
  const bool ss = s_glyphs.supersample;
  const int scale = ss ? 2 : 1;
  // Output pixels that lie in the picture and whose mask pixels lie in the kanji window.
  const std::int32_t i0 = std::max(0, -x), j0 = std::max(0, -y);
  const std::int32_t i1 = std::min({w, p.width - x, s_glyphs.kanji_w / scale});
  const std::int32_t j1 = std::min({h, p.height - y, s_glyphs.kanji_h / scale});
  const bool backup = record && s_glyphs.recording && p.depth == 24 && !s_glyphs.backup.empty();
  auto record_pixel = [&](std::int32_t px, std::int32_t py, std::uint8_t k) {
    if (px < 0 || py < 0 || px >= s_glyphs.backup_w || py >= s_glyphs.backup_h) return;
    std::uint8_t* b = &s_glyphs.backup[(static_cast<std::size_t>(py) * static_cast<std::size_t>(s_glyphs.backup_w) +
                                        static_cast<std::size_t>(px)) * 4];
    b[0] = bgr[0];
    b[1] = bgr[1];
    b[2] = bgr[2];
    b[3] = k;
  };
  const std::size_t stride = static_cast<std::size_t>(s_glyphs.kanji_stride);
  for (std::int32_t j = j0; j < j1; ++j) {
    const std::uint8_t* row0 = &s_glyphs.kanji[static_cast<std::size_t>(j * scale) * stride];
    std::uint8_t* out = p.Row(y + j);
    if (!ss) {
      for (std::int32_t i = i0; i < i1; ++i) {
        const std::uint8_t byte = row0[i >> 3];
        if (byte == 0) {
          i |= 7;  // the rest of this mask byte is empty
          continue;
        }
        if (!(byte & (0x80u >> (i & 7)))) continue;
        if (p.depth == 8) {
          out[x + i] = index;
        } else {
          std::memcpy(out + 3 * (x + i), bgr, 3);
          if (backup) record_pixel(x + i, y + j, 0);
        }
      }
      continue;
    }
    // Each mask byte pair (two rows) covers four output pixels; empty pairs are passed over.
    const std::uint8_t* row1 = row0 + stride;
    for (std::int32_t i = i0; i < i1; ++i) {
      const std::int32_t m = 2 * i;
      const unsigned b0 = row0[m >> 3], b1 = row1[m >> 3];
      if ((b0 | b1) == 0) {
        i |= 3;  // the rest of this byte pair is empty
        continue;
      }
      const int shift = 6 - (m & 7);
      const unsigned top = (b0 >> shift) & 3u, bottom = (b1 >> shift) & 3u;
      if ((top | bottom) == 0) continue;
      if (p.depth == 8) {
        if (top & 1u) out[x + i] = index;  // sub-pixel (2i + 1, 2j)
        continue;
      }
      static constexpr int kInked[4] = {0, 1, 1, 2};
      const int k = s_glyphs.weights[static_cast<std::size_t>(kInked[top] + kInked[bottom])];
      std::uint8_t* px = out + 3 * (x + i);
      if (k == 0) {
        px[0] = bgr[0], px[1] = bgr[1], px[2] = bgr[2];
      } else {
        for (int c = 0; c < 3; ++c) {
          // text + trunc((old - text) * k / 256), truncated toward zero
          const int v = (px[c] - bgr[c]) * k;
          px[c] = static_cast<std::uint8_t>(bgr[c] + (v >= 0 ? v >> 8 : -((-v) >> 8)));
        }
      }
      if (backup) record_pixel(x + i, y + j, static_cast<std::uint8_t>(k));
    }
  }
}

namespace {
void ColourPass(graphics::GraphicWindow& window, int colour, std::int32_t x, std::int32_t y, std::int32_t w,
                std::int32_t h, bool record) {
  ColourGlyph(window, colour, x, y, w, h, record);
}

void RegisteredPass(graphics::GraphicWindow& window, int colour, std::int32_t x, std::int32_t y, std::int32_t w,
                    std::int32_t h, bool) {
  graphics::Picture& p = window.picture;
  if (!window.Exists() || p.depth != 24) return;
  const std::uint8_t* bgr = graphics::ScriptPalette() + 4 * static_cast<std::uint8_t>(colour);
  for (std::int32_t j = std::max(0, -y); j < std::min({h, kWorkSide, p.height - y}); ++j) {
    for (std::int32_t i = std::max(0, -x); i < std::min({w, kWorkSide, p.width - x}); ++i) {
      const std::uint8_t* src = &s_glyphs.work[static_cast<std::size_t>(j * kWorkStride + i * 3)];
      std::uint8_t* out = p.At(x + i, y + j);
      if (s_glyphs.work_type == 0) {
        if (src[0] != 0) std::memcpy(out, bgr, 3);
      } else if (src[0] | src[1] | src[2]) {
        std::memcpy(out, src, 3);
      }
    }
  }
}
}  // namespace

int DrawGlyph(graphics::GraphicWindow& window, const char* text, std::int32_t x, std::int32_t y, bool present) {
  const int n = CharBytes(text);
  if (n == 0) return 0;
  const std::int32_t style = Var(kVarTextStyle);
  const std::int32_t cs = Var(kVarCharSpacing), ls = Var(kVarLineSpacing);
  const bool bold = (style & 3) == 1 || (style & 3) == 3;
  const Extent e = RenderGlyphMask(text, n, 0, bold, s_glyphs.vertical);
  std::int32_t cx = x + cs / 2;
  const std::int32_t cy = y + ls / 2;
  if (s_glyphs.vertical) cx = x - cs / 2 - e.w - ((style & 3) == 1 ? 1 : 0);
  PaintCell(window, cx, cy, e.w + cs, e.h + ls, true, present, &ColourPass);
  return n;
}

void DrawRegisteredChar(graphics::GraphicWindow& window, const char* number_text, std::int32_t size, std::int32_t x,
                        std::int32_t y, bool present) {
  std::int32_t number = -1;
  const char* p = number_text;
  if (!script::ReadNumber(p, p + std::strlen(p), number)) number = -1;
  const bool in_range = number >= 0 && number < kRegisteredNumbers && size >= 0 && size < kRegisteredSizes;
  const std::vector<std::uint8_t>* bitmap =
      in_range ? &s_glyphs.registered[static_cast<std::size_t>(number)].bitmaps[static_cast<std::size_t>(size)] : nullptr;
  if (!bitmap || bitmap->empty()) {
    std::string message = Texts().unregistered;
    message.replace(message.find("%d"), 2, std::to_string(size));
    base::ErrorBox(message, 0x30);
  } else {
    const Registered& r = s_glyphs.registered[static_cast<std::size_t>(number)];
    if (s_glyphs.last_registered_size > size) s_glyphs.work.fill(0);
    const std::size_t bpp = r.type == 0 ? 1 : 3;
    for (std::int32_t j = 0; j < size; ++j) {
      for (std::int32_t i = 0; i < size; ++i) {
        const std::uint8_t* src = &(*bitmap)[(static_cast<std::size_t>(j * size + i)) * bpp];
        std::uint8_t* dst = &s_glyphs.work[static_cast<std::size_t>(j * kWorkStride + i * 3)];
        if (bpp == 1) dst[0] = src[0];
        else std::memcpy(dst, src, 3);
      }
    }
    s_glyphs.last_registered_size = size;
    s_glyphs.work_type = r.type;
  }
  const std::int32_t baseline = in_range ? s_glyphs.registered[static_cast<std::size_t>(number)].baseline : 0;
  const std::int32_t style = Var(kVarTextStyle);
  const std::int32_t cs = Var(kVarCharSpacing), ls = Var(kVarLineSpacing);
  const std::int32_t W = size + cs, H = size + baseline + cs;
  std::int32_t cx = x + cs / 2;
  if (s_glyphs.vertical) cx = x - cs / 2 - size - ((style & 3) == 1 ? 1 : 0);
  PaintCell(window, cx, y + ls / 2, W, H, false, present, &RegisteredPass);
}

void DrawTextString(graphics::GraphicWindow& window, std::string_view text, std::int32_t x, std::int32_t y) {
  if (text.empty()) return;
  const std::int32_t style = Var(kVarTextStyle);
  std::int32_t spacing = Var(kVarCharSpacing);
  if (!(style & 8)) spacing += (style & 3) == 3 ? 2 : (style & 3) != 0 ? 1 : 0;
  const bool bold = (style & 3) == 1 || (style & 3) == 3;
  const Extent e = RenderGlyphMask(text.data(), static_cast<int>(text.size()), spacing, bold, s_glyphs.vertical);
  // In vertical writing x is the right edge of the column.
  PaintCell(window, s_glyphs.vertical ? x - e.w : x, y, e.w, e.h, false, true, &ColourPass);
}

void SetUserChars(const graphics::GraphicWindow& window) {
  s_glyphs.strip.assign(static_cast<std::size_t>(kStripStride * kStripHeight), 0);
  const graphics::Picture& p = window.picture;
  std::int32_t sx = 0, sy = 0;
  for (int cell = 0; cell < kStripCells; ++cell) {
    for (std::int32_t j = 0; j < 16; ++j) {
      for (std::int32_t i = 0; i < 16; ++i) {
        if (!window.Exists() || !p.Contains(sx + i, sy + j)) continue;
        const std::uint8_t* px = p.At(sx + i, sy + j);
        const bool ink = p.depth == 8 ? px[0] != 0 : (px[0] | px[1] | px[2]) != 0;
        const std::int32_t bx = cell * 16 + i;
        if (ink) s_glyphs.strip[static_cast<std::size_t>(j * kStripStride + bx / 8)] |= static_cast<std::uint8_t>(0x80u >> (bx & 7));
      }
    }
    sx += 16;
    if (sx >= p.width) {
      sx = 0;
      sy += 16;
    }
  }
  s_glyphs.user_chars = true;
}

bool UserCharsSet() { return s_glyphs.user_chars; }

bool RegisterChar(std::int32_t number, std::int32_t type, const graphics::GraphicWindow& window, std::int32_t x,
                  std::int32_t y, std::int32_t size, std::int32_t baseline) {
  if (baseline < 0 || baseline > 127 || size < 0 || size >= kRegisteredSizes || number < 0 ||
      number >= kRegisteredNumbers || !window.Exists() || window.picture.depth != 24) {
    return false;
  }
  Registered& r = s_glyphs.registered[static_cast<std::size_t>(number)];
  std::vector<std::uint8_t>& bitmap = r.bitmaps[static_cast<std::size_t>(size)];
  bitmap.clear();
  r.baseline = baseline;
  r.type = type;
  if (type != 0 && type != 1) return true;
  const std::size_t bpp = type == 0 ? 1 : 3;
  bitmap.assign(static_cast<std::size_t>(size * size) * bpp, 0);
  const graphics::Picture& p = window.picture;
  for (std::int32_t j = 0; j < size; ++j) {
    for (std::int32_t i = 0; i < size; ++i) {
      if (!p.Contains(x + i, y + j)) continue;
      const std::uint8_t* px = p.At(x + i, y + j);
      std::uint8_t* out = &bitmap[static_cast<std::size_t>(j * size + i) * bpp];
      if (type == 0) out[0] = (px[0] | px[1] | px[2]) ? 255 : 0;
      else std::memcpy(out, px, 3);
    }
  }
  return true;
}

bool CreateBackupKanji(std::int32_t width, std::int32_t height) {
  s_glyphs.backup_w = s_glyphs.backup_h = 0;
  if (width <= 0 || height <= 0) return false;
  if (!s_glyphs.backup.Allocate(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4)) return false;
  s_glyphs.backup_w = width;
  s_glyphs.backup_h = height;
  return true;
}

void SetBackupRecording(bool on) { s_glyphs.recording = on; }

void ClearBackupKanji() {
  for (std::size_t i = 0; i + 3 < s_glyphs.backup.size(); i += 4) {
    s_glyphs.backup[i] = s_glyphs.backup[i + 1] = s_glyphs.backup[i + 2] = 0;
    s_glyphs.backup[i + 3] = 255;
  }
}

bool PutBackupKanji(std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h, graphics::GraphicWindow& window,
                    std::int32_t x, std::int32_t y, bool present) {
  graphics::Picture& p = window.picture;
  if (!window.Exists()) return true;
  if (p.depth != 24) return false;
  const std::int32_t style = Var(kVarTextStyle);
  if (!(style & 8)) {
    switch (style & 3) {
      case 1: w += 1; break;
      case 2: w += 1; h += 1; break;
      case 3: w += 2; h += 1; break;
      default: break;
    }
  }
  for (std::int32_t j = 0; j < h; ++j) {
    for (std::int32_t i = 0; i < w; ++i) {
      const std::int32_t bx = sx + i, by = sy + j;
      if (bx < 0 || by < 0 || bx >= s_glyphs.backup_w || by >= s_glyphs.backup_h || !p.Contains(x + i, y + j)) continue;
      const std::uint8_t* b = &s_glyphs.backup[(static_cast<std::size_t>(by) * static_cast<std::size_t>(s_glyphs.backup_w) +
                                                static_cast<std::size_t>(bx)) * 4];
      std::uint8_t* d = p.At(x + i, y + j);
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(b[c] + graphics::BlendDelta(b[3], d[c] - b[c]));
    }
  }
  if (present && window.kind == 1) graphics::PresentRect(window, x, y, w, h);
  return true;
}

void SetSubFont(std::int32_t size, std::int32_t face) {
  const std::string name = face == 0 ? Texts().gothic : face == 1 ? Texts().mincho : std::string();
  s_glyphs.sub_font = platform::OpenFontFace(name, std::max(size, 1), platform::FacePitch::Any);
}

Extent DrawSubText(graphics::GraphicWindow& window, std::int32_t x, std::int32_t y, std::uint32_t rgb,
                   std::string_view text, bool present) {
  if (!s_glyphs.sub_font) SetSubFont(16, 0);
  if (!s_glyphs.sub_font || text.empty()) return {};
  const platform::TextExtent e = s_glyphs.sub_font->Extent(text, 0);
  if (e.width <= 0 || e.height <= 0 || e.width > 16384 || e.height > 16384) return {e.width, e.height};
  const std::int32_t stride = (e.width + 7) / 8;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride * e.height), 0);
  s_glyphs.sub_font->Draw(text, 0, {bits.data(), e.width, e.height, stride}, 0, 0);
  graphics::Picture& p = window.picture;
  if (window.Exists()) {
    const std::uint8_t bgr[3] = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                 static_cast<std::uint8_t>(rgb)};
    // An 8-bit picture takes the nearest palette entry, as the system's text output does.
    std::uint8_t index = 0;
    int best = 1 << 30;
    for (int c = 0; c < 256 && p.depth == 8; ++c) {
      const std::uint8_t* pal = graphics::ScriptPalette() + 4 * c;
      const int d = (pal[0] - bgr[0]) * (pal[0] - bgr[0]) + (pal[1] - bgr[1]) * (pal[1] - bgr[1]) +
                    (pal[2] - bgr[2]) * (pal[2] - bgr[2]);
      if (d < best) {
        best = d;
        index = static_cast<std::uint8_t>(c);
      }
    }
    for (std::int32_t j = 0; j < e.height; ++j) {
      for (std::int32_t i = 0; i < e.width; ++i) {
        if (!(bits[static_cast<std::size_t>(j * stride + i / 8)] & (0x80u >> (i & 7))) || !p.Contains(x + i, y + j)) continue;
        std::uint8_t* px = p.At(x + i, y + j);
        if (p.depth == 8) px[0] = index;
        else std::memcpy(px, bgr, 3);
      }
    }
    if (present && window.kind == 1) graphics::PresentRect(window, x, y, e.width, e.height);
  }
  return {e.width, e.height};
}

void EnumFonts() {
  s_glyphs.font_list.clear();
  for (std::string& face : platform::FixedPitchJapaneseFaces()) {
    if (s_glyphs.font_list.size() >= kFontListMax) break;
    if (face.empty() || face[0] == '@' || face == Texts().gothic || face == Texts().mincho) continue;
    if (face.size() > kFaceNameMax) continue;
    s_glyphs.font_list.push_back(std::move(face));
  }
}

const std::vector<std::string>& FontList() { return s_glyphs.font_list; }

void InitGlyphs(std::int32_t kanji_width, std::int32_t kanji_height) {
  ResetGlyphs();
  CreateKanjiWindow(kanji_width, kanji_height);
  FontSelect(16, false, Texts().gothic);
}

void ResetGlyphsForRestart() {
  s_glyphs.supersample = false;
  s_glyphs.recording = false;
}

void ResetGlyphs() { s_glyphs = {}; }

}  // namespace text
