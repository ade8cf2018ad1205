// Fonts: finding installed faces and rasterising Shift-JIS text into one-bit masks.
//
// The engine gives a face name as the games know it ("ＭＳ ゴシック", "ＭＳ 明朝" or any other
// name, Shift-JIS) and a character height in pixels; the host finds an installed font for it
// and draws characters into a mask the engine owns. Everything that colours text works on
// that mask; no host type appears here.
//
// Mask layout (the kanji window's): rows `stride` bytes apart, the top row first, the
// leftmost pixel of a byte in its most significant bit, a set bit is ink.
//
// Cells: a character occupies its advance width times the face's cell height (ascent plus
// descent); text drawn at (x, y) puts the top-left corner of its first cell there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct MaskView {
  std::uint8_t* bits = nullptr;
  std::int32_t width = 0, height = 0;  // pixels
  std::int32_t stride = 0;             // bytes per row
};

struct TextExtent {
  std::int32_t width = 0, height = 0;
};

enum class FacePitch : std::uint8_t { Fixed, Any };

// One face at one character height. Glyphs are rasterised once per character and kept.
class FontFace {
 public:
  virtual ~FontFace() = default;
  // The extent of the text in one row, `spacing` pixels added to every character's advance.
  virtual TextExtent Extent(std::string_view sjis, std::int32_t spacing) = 0;
  // Draws the text with the top-left corner of its first cell at (x, y): every cell is
  // first cleared, then the ink is set (clipped to the mask). Returns the extent.
  virtual TextExtent Draw(std::string_view sjis, std::int32_t spacing, const MaskView& mask, std::int32_t x,
                          std::int32_t y) = 0;
  // The font file in use (UTF-8 path), for messages and tests.
  virtual const std::string& File() const = 0;
  // Distance from the cell top to the baseline, in pixels.
  virtual std::int32_t Ascent() const = 0;
};

// Opens the installed face that stands for `sjis_face` at a character height of
// `char_height` pixels (at least 1). Never fails while any font is installed; nullptr
// otherwise.
std::unique_ptr<FontFace> OpenFontFace(std::string_view sjis_face, std::int32_t char_height, FacePitch pitch);

// Font files that stand for the gothic ("ＭＳ ゴシック") and mincho ("ＭＳ 明朝") faces,
// given by the player; empty strings bring back the search. UTF-8 paths.
void SetFontFiles(std::string gothic_file, std::string mincho_file);

// The fixed-pitch faces that have Japanese glyphs, family names in Shift-JIS, each once,
// in the order the system lists them.
std::vector<std::string> FixedPitchJapaneseFaces();

// Closes every face and lets go of the font libraries (program end); they start again on
// the next use.
void ReleaseFonts();

// Drops the glyphs every face has kept (benchmarks of first-time drawing).
void ForgetGlyphs();

// Whether any installed font has Japanese characters.
bool JapaneseFontInstalled();

// The file a face name resolves to (UTF-8 path); empty when no font is installed.
std::string ResolveFontFile(std::string_view sjis_face, FacePitch pitch);

}  // namespace platform
