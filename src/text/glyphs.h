// Fonts and glyphs: the main message font, the kanji window (the one-bit mask every
// character is rasterised into), the colouring of that mask into pictures, user characters,
// registered characters, the backup kanji window and the list of installed faces.
//
// Text style variables:
//   1017 text colour   1018 shadow colour   1019 cell colour (palette indices)
//   1020 style: bits 0-1 0 plain, 1 bold, 2 shadow, 3 bold and shadow; bit 2 fill the cell
//        with 1019 first; bit 3 cells and advances are not widened for bold and shadow
//   1021 character spacing   1022 line spacing   1023 message speed
//
// Supersampling: the font is made twice as high and every output pixel covers 2 x 2 mask
// sub-pixels; a 24-bit pixel with g inked sub-pixels becomes
//   channel := text + trunc((old - text) * weight[g] / 256)     (weights 144, 96, 48, 0)
// and an 8-bit pixel takes the text colour when sub-pixel (2i + 1, 2j) is inked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/window.h"

namespace text {

inline constexpr int kVarTextColour = 1017;
inline constexpr int kVarShadowColour = 1018;
inline constexpr int kVarCellColour = 1019;
inline constexpr int kVarTextStyle = 1020;
inline constexpr int kVarCharSpacing = 1021;
inline constexpr int kVarLineSpacing = 1022;
inline constexpr int kVarMessageSpeed = 1023;

// The two face names the games know (Shift-JIS).
const std::string& GothicFace();
const std::string& MinchoFace();

struct Extent {
  std::int32_t w = 0, h = 0;
};
struct CharMetrics {
  std::int32_t w = 0, h = 0;  // advance width and height with spacing and style added
  int bytes = 0;              // 1 or 2; 0 for an empty text
};

// --- the main font ---
// Stores size and supersampling and makes the main font, fitting the probe text "亜位宇"
// into 3 x 1 cells of the target size; a face that does not fit at any size falls back
// to the gothic face. Callers clear the kanji window afterwards.
void FontSelect(std::int32_t size, bool supersample, std::string_view sjis_face);
std::int32_t FontSize();
bool Supersampling();
void SetSupersampling(bool on);   // the font is not made again
// The height the font was made with (pixels of the mask), for tests.
std::int32_t FontMaskHeight();
const std::string& FontFile();

// Writing direction of the message display.
void SetVerticalWriting(bool on);
bool VerticalWriting();

// --- measuring ---
CharMetrics MeasureChar(const char* text);
Extent MeasureString(std::string_view text);
// Byte count of the character at the front of a NUL-terminated text: 2 for a lead byte with
// a byte after it, 1 otherwise, 0 at the end.
int CharBytes(const char* text);

// --- the kanji window ---
// Makes the mask (width rounded up to 32 pixels); false when it cannot be had.
bool CreateKanjiWindow(std::int32_t width, std::int32_t height);
void ClearKanjiWindow();
// Rasterises `bytes` bytes of text at the mask's corner; returns the extent in pixels.
Extent RenderGlyphMask(const char* text, int bytes, std::int32_t spacing, bool bold, bool vertical);
// The colouring of the mask's top-left w x h pixels onto the window at (x, y).
void ColourGlyph(graphics::GraphicWindow& window, int colour, std::int32_t x, std::int32_t y, std::int32_t w,
                 std::int32_t h, bool record);
// Mask access for tests and benchmarks.
bool MaskBit(std::int32_t x, std::int32_t y);
void SetMaskBit(std::int32_t x, std::int32_t y, bool ink);
void EmboldenMask(std::int32_t w, std::int32_t h);

// Antialias weights for 1-4 inked sub-pixels (index 0 unused).
void SetAntialiasWeight(int group, int weight);
int AntialiasWeight(int group);

// --- drawing ---
// Draws the character at the front of `text` with the text style; returns its byte count.
int DrawGlyph(graphics::GraphicWindow& window, const char* text, std::int32_t x, std::int32_t y, bool present);
// The registered character whose number the text holds, `size` pixels.
void DrawRegisteredChar(graphics::GraphicWindow& window, const char* number_text, std::int32_t size,
                        std::int32_t x, std::int32_t y, bool present);
// A whole string in one rasterisation (choices).
void DrawTextString(graphics::GraphicWindow& window, std::string_view text, std::int32_t x, std::int32_t y);

// --- user and registered characters ---
void SetUserChars(const graphics::GraphicWindow& window);
bool UserCharsSet();
// True when accepted; false when out of range or not a 24-bit window.
bool RegisterChar(std::int32_t number, std::int32_t type, const graphics::GraphicWindow& window, std::int32_t x,
                  std::int32_t y, std::int32_t size, std::int32_t baseline);

// --- the backup kanji window ---
bool CreateBackupKanji(std::int32_t width, std::int32_t height);
void SetBackupRecording(bool on);
void ClearBackupKanji();
// Composites a rectangle of the backup onto a 24-bit window; false for an 8-bit one.
bool PutBackupKanji(std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
                    graphics::GraphicWindow& window, std::int32_t x, std::int32_t y, bool present);

// --- the secondary font and the face list ---
void SetSubFont(std::int32_t size, std::int32_t face);
// Draws text in an 0x00BBGGRR colour with the secondary font; returns its extent.
Extent DrawSubText(graphics::GraphicWindow& window, std::int32_t x, std::int32_t y, std::uint32_t rgb,
                   std::string_view text, bool present);
void EnumFonts();
const std::vector<std::string>& FontList();

// The start state: main font "ＭＳ ゴシック" 16 pixels, kanji window of the given size.
void InitGlyphs(std::int32_t kanji_width, std::int32_t kanji_height);
// The program reset: supersampling flag 0 (the font stays), backup recording off.
void ResetGlyphsForRestart();
// Everything back to nothing (tests, program end).
void ResetGlyphs();

}  // namespace text
