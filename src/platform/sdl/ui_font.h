// The Japanese font of the host's own dialogs and boxes.
#pragma once

#include <string>

namespace platform {

struct UiFontFile {
  std::string path;  // empty when no Japanese font was found
  int index = 0;     // the face in a font collection
};

// A Japanese sans-serif font found through fontconfig (a known install path when fontconfig
// has none); looked up once.
const UiFontFile& JapaneseUiFont();

}  // namespace platform
