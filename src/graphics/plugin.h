// Image plug-ins: the *.spi modules of the program folder and decoding through them.
#pragma once

#include <string_view>

#include "graphics/decode.h"

namespace graphics {

// Unloads any loaded plug-ins, then loads every *.spi file of the program folder, keeping
// those that export IsSupported, GetPictureInfo and GetPicture. Returns the number kept.
int LoadSpiPlugins();
// Releases every plug-in (clean-up at exit and before reloading).
void UnloadSpiPlugins();
// *.spi files found by the last load, and the plug-ins kept of them.
int SpiFilesFound();
int SpiPluginsLoaded();

enum class PluginDecode : std::uint8_t {
  NoPlugin,   // no plug-in takes the file
  Failed,     // the plug-in that takes it could not decode it
  Decoded,    // `out` holds the decoder's verdict on the bitmap the plug-in returned
};
// Offers `file` (named `sjis_name`) to each plug-in's IsSupported in load order; the first
// that takes it decodes it from memory, and its bitmap goes through DecodeBitmap.
PluginDecode DecodeWithPlugin(std::string_view sjis_name, Bytes file, DecodeResult& out,
                              std::int64_t max_pixels = kMaxPicturePixels);

// Loads plug-ins from `utf8_folder` instead of the program folder (tests).
int LoadSpiPluginsFrom(const std::string& utf8_folder);

}  // namespace graphics
