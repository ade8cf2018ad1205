// demo-screen-check: runs the demo headless up to a tick, takes the screenshot it writes at
// exit, and compares it with what the demo must show at that moment.
//
// usage: demo-screen-check KOBAL GAME_DIR TICKS SHOT.png CHECK...
//   --same FILE.bmp X Y W H   the rectangle equals the same rectangle of a source picture
//                             (an uncompressed 8- or 24-bit BMP as demo-pictures writes them)
//   --pixel X Y 0xRRGGBB      one pixel has this colour
//
// The run must stop at the tick limit (status 3) without any message box. Exit status: 0 all
// checks hold, 1 a check failed, 2 usage.
#include <png.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgb24 {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // top row first
  const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

// Reads the two layouts the picture generator writes: bottom-up rows, 8 bits with a colour
// table or 24 bits, no compression.
bool ReadBmp(const std::string& path, Rgb24& out) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Le(b, 30, 4) != 0) return false;
  const std::uint32_t offset = Le(b, 10, 4), header = Le(b, 14, 4), bits = Le(b, 28, 2);
  out.width = static_cast<int>(Le(b, 18, 4));
  out.height = static_cast<int>(Le(b, 22, 4));
  if ((bits != 8 && bits != 24) || out.width <= 0 || out.height <= 0 || out.width > 4096 || out.height > 4096) return false;
  const std::size_t row = (static_cast<std::size_t>(out.width) * bits / 8 + 3) & ~std::size_t{3};
  if (offset + row * static_cast<std::size_t>(out.height) > b.size()) return false;
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y) {
    const std::size_t line = offset + row * static_cast<std::size_t>(out.height - 1 - y);
    for (int x = 0; x < out.width; ++x) {
      std::size_t bgr = line + static_cast<std::size_t>(x) * 3;
      if (bits == 8) {
        bgr = 14 + header + 4u * b[line + static_cast<std::size_t>(x)];
        if (bgr + 3 > offset) return false;
      }
      std::uint8_t* o = &out.rgb[(static_cast<std::size_t>(y) * out.width + x) * 3];
      o[0] = b[bgr + 2];
      o[1] = b[bgr + 1];
      o[2] = b[bgr];
    }
  }
  return true;
}

bool ReadPng(const std::string& path, Rgb24& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int Usage() {
  std::fputs("usage: demo-screen-check KOBAL GAME_DIR TICKS SHOT.png [--same FILE.bmp X Y W H] [--pixel X Y 0xRRGGBB]...\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return Usage();
  const std::string kobal = argv[1], game = argv[2], ticks = argv[3], shot = argv[4];
  const std::string err = shot + ".err";
  std::remove(shot.c_str());
  const std::string command = Quote(kobal) + " --headless --max-ticks " + Quote(ticks) + " --screenshot-at-exit " +
                              Quote(shot) + " " + Quote(game) + " </dev/null >/dev/null 2>" + Quote(err);
  const int raw = std::system(command.c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  bool ok = true;
  if (status != 3) {
    std::fprintf(stderr, "the demo ended with status %d before tick %s (3 = still running at the limit)\n", status,
                 ticks.c_str());
    ok = false;
  }
  std::ifstream log(err);
  for (std::string line; std::getline(log, line);) {
    std::fprintf(stderr, "%s\n", line.c_str());
    if (line.rfind("box ", 0) == 0) ok = false;
  }
  Rgb24 screen;
  if (!ReadPng(shot, screen)) {
    std::fprintf(stderr, "no screenshot in %s\n", shot.c_str());
    return 1;
  }
  for (int i = 5; i < argc; ++i) {
    const std::string what = argv[i];
    if (what == "--same" && i + 5 < argc) {
      Rgb24 ref;
      const std::string file = argv[i + 1];
      const int x0 = std::atoi(argv[i + 2]), y0 = std::atoi(argv[i + 3]), w = std::atoi(argv[i + 4]), h = std::atoi(argv[i + 5]);
      i += 5;
      if (!ReadBmp(file, ref)) {
        std::fprintf(stderr, "%s is not a picture this check reads\n", file.c_str());
        return 1;
      }
      if (x0 < 0 || y0 < 0 || x0 + w > ref.width || y0 + h > ref.height || x0 + w > screen.width || y0 + h > screen.height) {
        std::fprintf(stderr, "the rectangle %d,%d %dx%d lies outside %s or the screen\n", x0, y0, w, h, file.c_str());
        return 1;
      }
      long differing = 0;
      for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
          const std::uint8_t *s = screen.At(x, y), *r = ref.At(x, y);
          if (s[0] == r[0] && s[1] == r[1] && s[2] == r[2]) continue;
          if (differing++ == 0) {
            std::fprintf(stderr, "%s: first difference at %d,%d: screen %02X%02X%02X, picture %02X%02X%02X\n", file.c_str(), x,
                         y, s[0], s[1], s[2], r[0], r[1], r[2]);
          }
        }
      }
      if (differing != 0) {
        std::fprintf(stderr, "%s: %ld pixels of %d,%d %dx%d differ\n", file.c_str(), differing, x0, y0, w, h);
        ok = false;
      }
    } else if (what == "--pixel" && i + 3 < argc) {
      const int x = std::atoi(argv[i + 1]), y = std::atoi(argv[i + 2]);
      const unsigned long want = std::strtoul(argv[i + 3], nullptr, 0);
      i += 3;
      if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) {
        std::fprintf(stderr, "pixel %d,%d lies outside the screen\n", x, y);
        return 1;
      }
      const std::uint8_t* s = screen.At(x, y);
      const unsigned long got = static_cast<unsigned long>(s[0]) << 16 | s[1] << 8 | s[2];
      if (got != want) {
        std::fprintf(stderr, "pixel %d,%d is %06lX, not %06lX\n", x, y, got, want);
        ok = false;
      }
    } else {
      return Usage();
    }
  }
  return ok ? 0 : 1;
}
