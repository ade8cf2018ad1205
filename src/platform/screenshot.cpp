#include "platform/screenshot.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/atomic_file.h"

namespace platform {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      const std::string part = path.substr(0, at);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return IsFolder(path);
}

// XDG_PICTURES_DIR="$HOME/Pictures" from user-dirs.dirs.
std::string PicturesFolder(const std::string& home) {
  const std::string config = Env("XDG_CONFIG_HOME").empty() ? home + "/.config" : Env("XDG_CONFIG_HOME");
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (!value.empty() && value.back() == '"') value.pop_back();
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    return value;
  }
  return "";
}

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// libpng's output: bytes appended to the vector that io_ptr points at.
void AppendPng(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

}  // namespace

std::string ScreenshotFolder() {
  const std::string home = Env("HOME");
  const std::string pictures = PicturesFolder(home);
  if (IsFolder(pictures)) return pictures;
  // Desktops without user-dirs.dirs still mostly have the usual folder.
  if (!home.empty() && IsFolder(home + "/Pictures")) return home + "/Pictures";
  const std::string data = Env("XDG_DATA_HOME").empty() ? home + "/.local/share" : Env("XDG_DATA_HOME");
  const std::string folder = data + "/kobal";
  MakeFolders(folder);
  return folder;
}

bool WritePng(const std::string& utf8_path, const CapturedFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.bgr.size() < static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3) {
    return false;
  }
  std::vector<std::uint8_t> png;
  std::vector<png_bytep> rows(static_cast<std::size_t>(frame.height));
  std::vector<std::uint8_t> rgb(frame.bgr.size());
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    rgb[i] = frame.bgr[i + 2];
    rgb[i + 1] = frame.bgr[i + 1];
    rgb[i + 2] = frame.bgr[i];
  }
  for (std::int32_t y = 0; y < frame.height; ++y) {
    rows[static_cast<std::size_t>(y)] = rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) * 3;
  }
  PngWriter w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!w.png) return false;
  w.info = png_create_info_struct(w.png);
  if (!w.info) return false;
  // The picture is made in memory and then written whole, replacing an old file at once.
  // libpng reports failures by jumping back here; only plain data lives across the jump.
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(w.png, &png, &AppendPng, nullptr);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.png, w.info);
  png_write_image(w.png, rows.data());
  png_write_end(w.png, nullptr);
  return WriteFileAtomically(utf8_path, png);
}

bool SaveScreenshot(Host& host, int display, const std::string& utf8_path) {
  CapturedFrame frame;
  return host.CaptureFrame(display, frame) && WritePng(utf8_path, frame);
}

std::string FreeScreenshotPath(const std::string& folder, const std::string& stamp) {
  const std::string base = folder + "/kobal-" + stamp;
  for (int counter = 1; counter < 10000; ++counter) {
    std::string path = base;
    if (counter > 1) path += '-' + std::to_string(counter);
    path += ".png";
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) continue;  // taken, by a file, a folder or a link
    return errno == ENOENT ? path : "";
  }
  return "";
}

std::string SaveNewScreenshot(Host& host, int display) {
  CapturedFrame frame;
  if (!host.CaptureFrame(display, frame)) return "";
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  char stamp[64];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::snprintf(stamp + length, sizeof stamp - length, "-%03ld", now.tv_nsec / 1'000'000);
  const std::string path = FreeScreenshotPath(ScreenshotFolder(), stamp);
  return !path.empty() && WritePng(path, frame) ? path : "";
}

}  // namespace platform
