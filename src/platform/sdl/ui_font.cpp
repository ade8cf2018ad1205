// Finds the dialogs' font at run time: fontconfig knows where the desktop's fonts are, a
// fixed path alone would miss every install that puts them elsewhere.
#include "platform/sdl/ui_font.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <system_error>

namespace platform {
namespace {

// Asked in this order: the proportional and the fixed gothic face the dialogs are drawn
// for, then any Japanese sans.
constexpr const char* kPatterns[] = {"IPAPGothic:lang=ja", "IPAGothic:lang=ja", "sans-serif:lang=ja"};
// Where the usual Japanese fonts are installed, for a system without fontconfig's cache.
constexpr const char* kKnownPaths[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
};
// Characters a font must hold to draw the engine's messages: hiragana, katakana, a kanji.
constexpr FcChar32 kJapaneseProbe[] = {0x3042, 0x30A2, 0x6F22};

struct FontSearch {
  bool done = false;  // the search ran
  UiFontFile found;   // its result
};
FontSearch s_search;

bool HoldsJapanese(FcPattern* font) {
  FcCharSet* chars = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch) return false;
  for (FcChar32 c : kJapaneseProbe) {
    if (!FcCharSetHasChar(chars, c)) return false;
  }
  return true;
}

UiFontFile Match(FcConfig* config, const char* pattern_text) {
  UiFontFile out;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text));
  if (!pattern) return out;
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* font = FcFontMatch(config, pattern, &result)) {
    FcChar8* file = nullptr;
    int index = 0;
    if (HoldsJapanese(font) && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
      out.path = reinterpret_cast<const char*>(file);
      if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
    }
    FcPatternDestroy(font);
  }
  FcPatternDestroy(pattern);
  return out;
}

}  // namespace

const UiFontFile& JapaneseUiFont() {
  if (s_search.done) return s_search.found;
  s_search.done = true;
  // A configuration of our own, released after the search: fontconfig's shared one would
  // stay allocated for the rest of the process.
  if (FcConfig* config = FcInitLoadConfigAndFonts()) {
    for (const char* pattern : kPatterns) {
      s_search.found = Match(config, pattern);
      if (!s_search.found.path.empty()) break;
    }
    FcConfigDestroy(config);
    if (!s_search.found.path.empty()) return s_search.found;
  }
  for (const char* path : kKnownPaths) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
      s_search.found = {path, 0};
      break;
    }
  }
  return s_search.found;
}

}  // namespace platform
