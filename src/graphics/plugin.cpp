// The table of image plug-ins and the calls into them.
//
// A plug-in is trusted native code: it runs inside the engine. What it returns is still read
// within the sizes its own bitmap header states, and through the same bounded bitmap decoder
// as a BMP file.
#include "graphics/plugin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/folders.h"
#include "graphics/plugin_abi.h"
#include "platform/plugin_module.h"
#include "platform/text_codec.h"

namespace graphics {
namespace {

struct Plugin {
  platform::PluginModule module;
  SpiGetPluginInfoFn get_plugin_info = nullptr;   // optional
  SpiIsSupportedFn is_supported = nullptr;
  SpiGetPictureInfoFn get_picture_info = nullptr;
  SpiGetPictureFn get_picture = nullptr;
};

struct PluginTable {
  std::vector<Plugin> plugins;   // the kept plug-ins, in the order their files sort
  int files_found = 0;           // *.spi files of the last load, kept or not
};
PluginTable s_plugins;

template <typename Fn>
Fn Lookup(const platform::PluginModule& m, const char* name) {
  return reinterpret_cast<Fn>(m.Symbol(name));
}

int ProgressNeverStops(int, int, std::intptr_t) { return 0; }

struct FreeBlock {
  void* p = nullptr;
  ~FreeBlock() { std::free(p); }
};

}  // namespace

void UnloadSpiPlugins() { s_plugins = {}; }

int LoadSpiPluginsFrom(const std::string& utf8_folder) {
  UnloadSpiPlugins();
  std::vector<std::string> files = platform::ListFilesWithSuffix(utf8_folder, ".spi");
  s_plugins.files_found = static_cast<int>(files.size());
  for (const std::string& path : files) {
    Plugin p;
    if (!p.module.Open(path)) continue;
    p.get_plugin_info = Lookup<SpiGetPluginInfoFn>(p.module, "GetPluginInfo");
    p.is_supported = Lookup<SpiIsSupportedFn>(p.module, "IsSupported");
    p.get_picture_info = Lookup<SpiGetPictureInfoFn>(p.module, "GetPictureInfo");
    p.get_picture = Lookup<SpiGetPictureFn>(p.module, "GetPicture");
    if (!p.is_supported || !p.get_picture_info || !p.get_picture) continue;
    s_plugins.plugins.push_back(std::move(p));
  }
  return static_cast<int>(s_plugins.plugins.size());
}

int LoadSpiPlugins() {
  // The program folder is a Shift-JIS path that may end in a backslash.
  std::string folder = platform::SjisToUtf8(archive::GetFolders().program);
  for (char& c : folder)
    if (c == '\\') c = '/';
  return LoadSpiPluginsFrom(folder);
}

int SpiFilesFound() { return s_plugins.files_found; }
int SpiPluginsLoaded() { return static_cast<int>(s_plugins.plugins.size()); }

PluginDecode DecodeWithPlugin(std::string_view sjis_name, Bytes file, DecodeResult& out,
                              std::int64_t max_pixels) {
  std::vector<std::uint8_t> header(SPI_HEADER_BYTES, 0);
  if (!file.empty()) std::memcpy(header.data(), file.data(), std::min(file.size(), header.size()));
  const std::string name(sjis_name);
  for (Plugin& p : s_plugins.plugins) {
    if (!p.is_supported(name.c_str(), header.data())) continue;
    FreeBlock info, bits;
    int rc = p.get_picture(reinterpret_cast<const char*>(file.data()), static_cast<std::intptr_t>(file.size()),
                           SPI_INPUT_MEMORY, &info.p, &bits.p, &ProgressNeverStops, 0);
    if (rc != SPI_OK || !info.p || !bits.p) return PluginDecode::Failed;
    // The sizes follow from the header the plug-in wrote.
    const auto* h = static_cast<const std::uint8_t*>(info.p);
    std::uint32_t header_size;
    std::memcpy(&header_size, h, 4);
    if (header_size < 40 || header_size > 4096) return PluginDecode::Failed;
    std::int32_t width, height;
    std::uint16_t bit_count;
    std::memcpy(&width, h + 4, 4);
    std::memcpy(&height, h + 8, 4);
    std::memcpy(&bit_count, h + 14, 2);
    std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
    if (width < 0 || std::int64_t{width} * rows > max_pixels) {
      out = {};
      out.status = DecodeStatus::BadSize;
      return PluginDecode::Decoded;
    }
    std::size_t table = bit_count <= 8 ? (std::size_t{1} << bit_count) * 4 : 0;
    std::size_t row_bytes = static_cast<std::size_t>((std::int64_t{width} * bit_count + 31) / 32 * 4);
    out = DecodeBitmap(Bytes(h, header_size + table),
                       Bytes(static_cast<const std::uint8_t*>(bits.p), row_bytes * static_cast<std::size_t>(rows)),
                       max_pixels);
    return PluginDecode::Decoded;
  }
  return PluginDecode::NoPlugin;
}

}  // namespace graphics
