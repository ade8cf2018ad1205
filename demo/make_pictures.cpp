// demo-pictures: draws the demo game's source pictures into a folder, as BMP files.
//
// Everything is computed here (gradients, hills, a plasma, a bouncing ball's sprite sheet, and
// captions in a small block font), so the repository carries no picture files. Some outputs
// go into the archive as they are (the BMP scenes); the others are turned into the engine's
// own formats by kobal-pic:
//
// | file        | kind                       | becomes                              |
// |-------------|----------------------------|--------------------------------------|
// | title.bmp   | 8-bit, entries 0-223       | TITLE.256 (packed 256 colours)       |
// | badge.bmp   | 8-bit, 16 colours          | BADGE.16 (packed 16 colours, key 0)  |
// | zoom.bmp    | 8-bit, 16 colours          | ZOOM.16                              |
// | channels.bmp| 8-bit, 16 colours          | CHANNELS.16                          |
// | thanks.bmp  | 8-bit, 16 colours          | THANKS.16                            |
// | TILES.BMP   | 8-bit BMP, entries 0-199   | itself                               |
// | valley.bmp  | 24-bit                     | VALLEY.PT1 (type 0)                  |
// | plasma.bmp  | 24-bit                     | PLASMA.PT1 (type 2)                  |
// | disc.bmp    | 24-bit grey                | DISC.PT1 (type 1)                    |
// | GARDEN.BMP  | 24-bit BMP                 | itself                               |
// | ball.bmp    | 8-bit                      | BALL.256                             |
// | RULE.BMP    | 24-bit grey                | itself (the soft transitions' mask)  |
//
// Palette banks of the 8-bit screen: pictures use entries 10-223, the 16-colour captions are
// loaded into 224-239, so they never disturb each other. Entries 200-215 of the title and
// 150-165 of the tiles are the colour-cycling bands the script rotates.
//
// usage: demo-pictures FOLDER
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

int Clamp255(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); }

Rgb Mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {Clamp255(a.r + (b.r - a.r) * t), Clamp255(a.g + (b.g - a.g) * t), Clamp255(a.b + (b.b - a.b) * t)};
}

// A colour along a ramp of stops spaced evenly over 0..1.
Rgb Ramp(const std::vector<Rgb>& stops, double t) {
  t = std::clamp(t, 0.0, 1.0) * static_cast<double>(stops.size() - 1);
  const std::size_t i = std::min(static_cast<std::size_t>(t), stops.size() - 2);
  return Mix(stops[i], stops[i + 1], t - static_cast<double>(i));
}

// 4 x 4 ordered dither threshold in [0, 1).
double Bayer(int x, int y) {
  static constexpr int kM[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (kM[y & 3][x & 3] + 0.5) / 16.0;
}

// One of `count` shades for t in 0..1, dithered so that the steps do not show as bands.
int Shade(double t, int count, int x, int y) {
  const double v = std::clamp(t, 0.0, 1.0) * (count - 1);
  const int base = static_cast<int>(v);
  return std::min(count - 1, base + (v - base > Bayer(x, y) ? 1 : 0));
}

// A small deterministic random source, so every build draws the same pictures.
struct Lcg {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
};

struct Indexed {
  int w, h;
  std::vector<std::uint8_t> px;
  std::array<Rgb, 256> palette{};
  Indexed(int w_, int h_) : w(w_), h(h_), px(static_cast<std::size_t>(w_ * h_), 0) {}
  void Set(int x, int y, int i) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(i);
  }
  int At(int x, int y) const { return px[static_cast<std::size_t>(y * w + x)]; }
};

struct Colour {
  int w, h;
  std::vector<Rgb> px;
  Colour(int w_, int h_) : w(w_), h(h_), px(static_cast<std::size_t>(w_ * h_)) {}
  void Set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<std::size_t>(y * w + x)] = c;
  }
  Rgb& At(int x, int y) { return px[static_cast<std::size_t>(y * w + x)]; }
};

// --- a 5 x 7 block font for the captions ---

struct Glyph {
  char c;
  const char* rows[7];
};

constexpr Glyph kFont[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"}},
    {'J', {"  ###", "    #", "    #", "    #", "    #", "#   #", " ### "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {'%', {"##  #", "##  #", "   # ", "  #  ", " #   ", "#  ##", "#  ##"}},
    {'-', {"     ", "     ", "     ", " ### ", "     ", "     ", "     "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
};

const Glyph* FindGlyph(char c) {
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}

int TextWidth(std::string_view text, int scale) { return static_cast<int>(text.size()) * 6 * scale - scale; }

// Calls plot(x, y, row) for every pixel of the text's blocks; row (0-6) lets callers shade.
// With round set, each block loses its corners, which reads softer at large scales.
template <typename Plot>
void DrawText(std::string_view text, int x0, int y0, int scale, bool round, Plot plot) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Glyph* g = FindGlyph(text[i]);
    if (!g) continue;
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; col < 5; ++col) {
        if (g->rows[row][col] != '#') continue;
        const int bx = x0 + static_cast<int>(i) * 6 * scale + col * scale, by = y0 + row * scale;
        for (int y = 0; y < scale; ++y) {
          for (int x = 0; x < scale; ++x) {
            const bool corner = round && (x == 0 || x == scale - 1) && (y == 0 || y == scale - 1);
            if (!corner) plot(bx + x, by + y, row);
          }
        }
      }
    }
  }
}

// White text with a soft dark shadow, on a true-colour picture.
void Caption(Colour& c, std::string_view text, int x, int y, int scale) {
  DrawText(text, x + scale / 2 + 1, y + scale / 2 + 1, scale, false, [&](int px, int py, int) {
    if (px >= 0 && py >= 0 && px < c.w && py < c.h) c.At(px, py) = Mix(c.At(px, py), {0, 0, 0}, 0.7);
  });
  DrawText(text, x, y, scale, false, [&](int px, int py, int) { c.Set(px, py, {250, 250, 245}); });
}

// --- writing BMP files ---

void Put16(std::vector<std::uint8_t>& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> BmpHeader(int w, int h, int bits, int table, std::size_t row_bytes) {
  std::vector<std::uint8_t> b;
  const std::uint32_t offset = 14 + 40 + 4 * static_cast<std::uint32_t>(table);
  b.push_back('B');
  b.push_back('M');
  Put32(b, offset + static_cast<std::uint32_t>(row_bytes * static_cast<std::size_t>(h)));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(w));
  Put32(b, static_cast<std::uint32_t>(h));  // positive: rows bottom-up
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, 0);
  Put32(b, static_cast<std::uint32_t>(row_bytes * static_cast<std::size_t>(h)));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, static_cast<std::uint32_t>(table));
  Put32(b, 0);
  return b;
}

bool Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "demo-pictures: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// An 8-bit BMP with a colour table of `table` entries (the entries the picture owns).
bool WriteBmp8(const std::string& path, const Indexed& im, int table) {
  const std::size_t row = (static_cast<std::size_t>(im.w) + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> b = BmpHeader(im.w, im.h, 8, table, row);
  for (int i = 0; i < table; ++i) {
    const Rgb& c = im.palette[static_cast<std::size_t>(i)];
    b.insert(b.end(), {static_cast<std::uint8_t>(c.b), static_cast<std::uint8_t>(c.g), static_cast<std::uint8_t>(c.r), 0});
  }
  for (int y = im.h - 1; y >= 0; --y) {
    for (int x = 0; x < im.w; ++x) b.push_back(static_cast<std::uint8_t>(im.At(x, y)));
    b.resize(b.size() + row - static_cast<std::size_t>(im.w), 0);
  }
  return Save(path, b);
}

bool WriteBmp24(const std::string& path, Colour& im) {
  const std::size_t row = (static_cast<std::size_t>(im.w) * 3 + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> b = BmpHeader(im.w, im.h, 24, 0, row);
  for (int y = im.h - 1; y >= 0; --y) {
    for (int x = 0; x < im.w; ++x) {
      const Rgb& c = im.At(x, y);
      b.insert(b.end(), {static_cast<std::uint8_t>(c.b), static_cast<std::uint8_t>(c.g), static_cast<std::uint8_t>(c.r)});
    }
    b.resize(b.size() + row - static_cast<std::size_t>(im.w) * 3, 0);
  }
  return Save(path, b);
}

// --- the pictures ---

// Dusk over the sea: a dithered sky with the sun's glow, two mountain ridges, the title, and
// the sun's reflection drawn in the colour-cycling band 200-215.
Indexed Title() {
  Indexed im(kW, kH);
  constexpr int kSky = 10, kSkyN = 100, kSun = 110, kSunN = 20, kSea = 130, kSeaN = 40;
  constexpr int kFar = 170, kNear = 176, kGold = 184, kCycle = 200, kShadow = 216, kPale = 217, kCap = 218,
                kCapShadow = 219;
  constexpr int kHorizon = 300, kSunX = 320, kSunY = 262, kSunR = 58;
  const std::vector<Rgb> sky = {{14, 10, 48}, {58, 24, 92}, {150, 50, 110}, {236, 108, 92}, {255, 190, 110}, {255, 236, 170}};
  for (int i = 0; i < kSkyN; ++i) im.palette[kSky + i] = Ramp(sky, i / double(kSkyN - 1));
  for (int i = 0; i < kSunN; ++i) im.palette[kSun + i] = Mix({255, 252, 220}, {255, 150, 60}, i / double(kSunN - 1));
  for (int i = 0; i < kSeaN; ++i) im.palette[kSea + i] = Ramp({{120, 60, 110}, {40, 30, 80}, {8, 10, 36}}, i / double(kSeaN - 1));
  for (int i = 0; i < 6; ++i) im.palette[kFar + i] = Mix({120, 56, 120}, {84, 36, 96}, i / 5.0);
  for (int i = 0; i < 6; ++i) im.palette[kNear + i] = Mix({52, 22, 66}, {26, 10, 40}, i / 5.0);
  for (int i = 0; i < 16; ++i) im.palette[kGold + i] = Ramp({{255, 250, 200}, {255, 206, 90}, {226, 120, 40}}, i / 15.0);
  for (int i = 0; i < 16; ++i) {
    const double k = std::abs(i - 8) / 8.0;  // a triangle wave: dark water, bright gold, dark water
    im.palette[kCycle + i] = Mix({255, 220, 130}, {50, 32, 84}, k);
  }
  im.palette[kShadow] = {30, 10, 40};
  im.palette[kPale] = {236, 226, 255};
  im.palette[kCap] = {255, 240, 220};
  im.palette[kCapShadow] = {20, 12, 36};

  for (int y = 0; y < kHorizon; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double d = std::hypot(x - kSunX, (y - kSunY) * 1.3);
      const double glow = std::exp(-d / 140.0) * 0.45;
      im.Set(x, y, kSky + Shade(y / double(kHorizon) * 0.72 + glow, kSkyN, x, y));
      if (d < kSunR) im.Set(x, y, kSun + Shade(d / kSunR, kSunN, x, y));
    }
  }
  Lcg rng{7};
  for (int i = 0; i < 90; ++i) {
    const int x = rng.Below(kW), y = rng.Below(120);
    im.Set(x, y, kPale);
  }
  for (int x = 0; x < kW; ++x) {
    const double far = 236 - 26 * std::sin(x * 0.013 + 1.0) - 13 * std::sin(x * 0.031) - 5 * std::sin(x * 0.083);
    const double near = 276 - 18 * std::sin(x * 0.0095 + 2.2) - 9 * std::sin(x * 0.047 + 0.5) - 3 * std::sin(x * 0.13);
    for (int y = static_cast<int>(far); y < kHorizon; ++y) im.Set(x, y, kFar + Shade((y - far) / 60.0, 6, x, y));
    for (int y = static_cast<int>(near); y < kHorizon; ++y) im.Set(x, y, kNear + Shade((y - near) / 30.0, 6, x, y));
  }
  for (int y = kHorizon; y < kH; ++y) {
    const double t = (y - kHorizon) / double(kH - kHorizon);
    for (int x = 0; x < kW; ++x) im.Set(x, y, kSea + Shade(std::pow(t, 0.7), kSeaN, x, y));
    // The reflection: short ripples, wider towards the viewer, coloured along the cycle.
    const double half = 40 + t * 150;
    if ((y - kHorizon) % 3 != 0) continue;
    for (int x = static_cast<int>(kSunX - half); x < kSunX + half; x += 1) {
      const double edge = std::abs(x - kSunX) / half;
      const double ripple = std::sin(x * 0.21 + y * 1.7) + std::sin(x * 0.057 - y * 0.9);
      if (ripple > 0.3 + edge * 1.2) im.Set(x, y, kCycle + ((x / 5 + y * 3) & 15));
    }
  }
  const std::string_view name = "KOBAL";
  const int scale = 14, tx = (kW - TextWidth(name, scale)) / 2, ty = 46;
  DrawText(name, tx + 6, ty + 6, scale, true, [&](int x, int y, int) { im.Set(x, y, kShadow); });
  DrawText(name, tx, ty, scale, true, [&](int x, int y, int) { im.Set(x, y, kGold + (y - ty) * 16 / (7 * scale)); });
  const std::string_view sub = "THE FIRST DEMO";
  const int sx = (kW - TextWidth(sub, 4)) / 2;
  DrawText(sub, sx + 3, 163, 4, false, [&](int x, int y, int) { im.Set(x, y, kShadow); });
  DrawText(sub, sx, 160, 4, false, [&](int x, int y, int) { im.Set(x, y, kPale); });
  const std::string_view cap = "PACKED 256 COLOURS + PALETTE FADE";
  DrawText(cap, 18, 452, 2, false, [&](int x, int y, int) { im.Set(x, y, kCapShadow); });
  DrawText(cap, 16, 450, 2, false, [&](int x, int y, int) { im.Set(x, y, kCap); });
  return im;
}

// A 16-colour caption plate: index 0 is transparent, the plate a rounded gradient box.
// Components are multiples of 17, as the packed 16-colour format stores them.
Indexed Plate(std::string_view text, int w, int h, int scale, Rgb top, Rgb bottom) {
  Indexed im(w, h);
  auto round17 = [](Rgb c) { return Rgb{(c.r + 8) / 17 * 17, (c.g + 8) / 17 * 17, (c.b + 8) / 17 * 17}; };
  im.palette[0] = {0, 0, 0};
  for (int i = 0; i < 10; ++i) im.palette[1 + i] = round17(Mix(top, bottom, i / 9.0));
  im.palette[11] = round17(Mix(top, {255, 255, 255}, 0.6));  // border
  im.palette[12] = {255, 255, 255};                          // text
  im.palette[13] = round17(Mix(bottom, {0, 0, 0}, 0.6));     // text shadow
  for (int i = 14; i < 16; ++i) im.palette[i] = {0, 0, 0};
  const int r = 10;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int cx = std::clamp(x, r, w - 1 - r), cy = std::clamp(y, r, h - 1 - r);
      const double d = std::hypot(x - cx, y - cy);
      if (d > r) continue;
      im.Set(x, y, d > r - 2 ? 11 : 1 + Shade(y / double(h - 1), 10, x, y));
    }
  }
  const int tx = (w - TextWidth(text, scale)) / 2, ty = (h - 7 * scale) / 2;
  DrawText(text, tx + 1, ty + 2, scale, false, [&](int x, int y, int) { im.Set(x, y, 13); });
  DrawText(text, tx, ty, scale, false, [&](int x, int y, int) { im.Set(x, y, 12); });
  return im;
}

// A chequered floor running to the horizon under a teal sky, with rainbow rings rising from
// the horizon in the colour-cycling band 150-165.
Indexed Tiles() {
  Indexed im(kW, kH);
  constexpr int kTileA = 10, kTileB = 50, kDepth = 40, kSky = 90, kSkyN = 60, kRing = 150, kCap = 166,
                kCapShadow = 167;
  constexpr int kHorizon = 250;
  for (int i = 0; i < kDepth; ++i) {
    const double t = i / double(kDepth - 1);  // 0 far (fogged), 1 near
    im.palette[kTileA + i] = Mix({150, 196, 200}, {240, 236, 222}, t);
    im.palette[kTileB + i] = Mix({150, 196, 200}, {34, 70, 96}, t);
  }
  for (int i = 0; i < kSkyN; ++i) im.palette[kSky + i] = Ramp({{10, 40, 70}, {40, 110, 140}, {160, 210, 210}}, i / double(kSkyN - 1));
  for (int i = 0; i < 16; ++i) {
    const double hue = i / 16.0 * 6.0;
    const int sector = static_cast<int>(hue);
    const double f = hue - sector;
    const double rgb[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
    const double* c = rgb[sector];
    im.palette[kRing + i] = {Clamp255(90 + 160 * c[0]), Clamp255(90 + 160 * c[1]), Clamp255(90 + 160 * c[2])};
  }
  im.palette[kCap] = {255, 255, 255};
  im.palette[kCapShadow] = {6, 24, 40};

  for (int y = 0; y < kHorizon; ++y)
    for (int x = 0; x < kW; ++x) im.Set(x, y, kSky + Shade(y / double(kHorizon), kSkyN, x, y));
  for (int y = 0; y < kHorizon; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double r = std::hypot(x - kW / 2, (y - kHorizon) * 1.15);
      if (r >= 120 && r < 232) im.Set(x, y, kRing + (static_cast<int>((r - 120) / 7) & 15));
    }
  }
  for (int y = kHorizon; y < kH; ++y) {
    const double z = 9000.0 / (y - kHorizon + 1);  // distance of the row
    const double fog = std::clamp(1.0 - z / 1200.0, 0.0, 1.0);
    for (int x = 0; x < kW; ++x) {
      const double u = (x - kW / 2) * z / 300.0;
      const int tile = (static_cast<int>(std::floor(u / 40.0)) + static_cast<int>(std::floor(z / 40.0))) & 1;
      im.Set(x, y, (tile ? kTileB : kTileA) + Shade(fog, kDepth, x, y));
    }
  }
  const std::string_view cap = "BMP 8 BIT + COLOUR CYCLING";
  DrawText(cap, 19, 19, 2, false, [&](int x, int y, int) { im.Set(x, y, kCapShadow); });
  DrawText(cap, 18, 18, 2, false, [&](int x, int y, int) { im.Set(x, y, kCap); });
  return im;
}

// A green valley at noon: sky, sun glow, clouds, three hill ranges fading into the haze, a lake
// that mirrors the sky, and small pines on the nearest slope.
Colour Valley() {
  Colour im(kW, kH);
  constexpr int kLake = 372;
  auto sky = [](int x, int y) {
    const double t = y / 372.0;
    Rgb c = Ramp({{40, 100, 190}, {110, 170, 230}, {210, 232, 245}}, t);
    const double glow = std::exp(-std::hypot(x - 500, y - 70) / 90.0);
    return Mix(c, {255, 250, 220}, glow * 0.9);
  };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) im.At(x, y) = sky(x, y);
  // Clouds: soft clusters of blobs.
  Lcg rng{11};
  for (int cloud = 0; cloud < 6; ++cloud) {
    const int cx = 40 + rng.Below(560), cy = 40 + rng.Below(110);
    for (int blob = 0; blob < 7; ++blob) {
      const int bx = cx + rng.Below(90) - 45, by = cy + rng.Below(20) - 10, r = 14 + rng.Below(18);
      for (int y = by - r; y <= by + r; ++y)
        for (int x = bx - r; x <= bx + r; ++x) {
          if (x < 0 || y < 0 || x >= kW || y >= kLake) continue;
          const double d = std::hypot(x - bx, (y - by) * 1.6) / r;
          if (d < 1) im.At(x, y) = Mix(im.At(x, y), {255, 255, 255}, (1 - d * d) * 0.8);
        }
    }
  }
  struct Range {
    double base, a1, f1, p1, a2, f2, p2;
    Rgb top, foot;
  };
  const Range ranges[] = {
      {230, 30, 0.011, 0.4, 12, 0.037, 1.0, {130, 160, 190}, {150, 178, 200}},
      {280, 26, 0.008, 2.0, 10, 0.051, 0.3, {80, 130, 110}, {110, 150, 120}},
      {330, 22, 0.006, 4.1, 8, 0.029, 2.2, {50, 120, 50}, {100, 160, 60}},
  };
  std::vector<double> nearest(kW);
  for (const Range& r : ranges) {
    for (int x = 0; x < kW; ++x) {
      const double top = r.base - r.a1 * std::sin(x * r.f1 + r.p1) - r.a2 * std::sin(x * r.f2 + r.p2);
      nearest[static_cast<std::size_t>(x)] = top;
      for (int y = static_cast<int>(top); y < kLake; ++y)
        im.At(x, y) = Mix(r.top, r.foot, (y - top) / (kLake - top));
    }
  }
  for (int tree = 0; tree < 40; ++tree) {
    const int x = 10 + rng.Below(620);
    const int foot = static_cast<int>(nearest[static_cast<std::size_t>(x)]) + 8 + rng.Below(30);
    const int h = 16 + rng.Below(14);
    for (int y = foot - h; y < std::min(foot, kLake); ++y) {
      const int half = (y - (foot - h)) * 5 / h + 1;
      for (int dx = -half; dx <= half; ++dx) im.Set(x + dx, y, dx < 0 ? Rgb{20, 70, 30} : Rgb{30, 96, 40});
    }
  }
  // The lake mirrors everything above its shore, darker and bluer, with gentle ripples.
  for (int y = kLake; y < kH; ++y) {
    const int depth = y - kLake;
    for (int x = 0; x < kW; ++x) {
      const int sx = std::clamp(x + static_cast<int>(3 * std::sin(y * 0.6 + x * 0.02)), 0, kW - 1);
      const int sy = std::clamp(kLake - 1 - depth, 0, kH - 1);
      im.At(x, y) = Mix(im.At(sx, sy), {20, 60, 110}, 0.35 + depth / 300.0);
    }
  }
  Caption(im, ".PT1 TYPE 0", 18, 446, 3);
  return im;
}

// A smooth plasma of overlapping waves; the predictive .pt1 code stores such gentle slopes in
// a few bits per pixel.
Colour Plasma() {
  Colour im(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double v = std::sin(x * 0.021) + std::sin(y * 0.017 + 1.3) + std::sin((x + y) * 0.013) +
                       std::sin(std::hypot(x - 320, y - 240) * 0.025);
      im.At(x, y) = {Clamp255(128 + 110 * std::sin(v * 1.2)), Clamp255(110 + 90 * std::sin(v * 1.2 + 2.1)),
                     Clamp255(150 + 100 * std::sin(v * 1.2 + 4.2))};
    }
  }
  Caption(im, ".PT1 TYPE 2 + BLEND COPY", 18, 446, 3);
  return im;
}

// A soft white disc on black, in grey levels; the script loads it three times through
// different channel masks to paint the red, green and blue circles.
Colour Disc() {
  constexpr int kSize = 280;
  Colour im(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double d = std::hypot(x - kSize / 2 + 0.5, y - kSize / 2 + 0.5);
      const int g = Clamp255(255 * std::clamp((136 - d) / 24.0, 0.0, 1.0));
      im.At(x, y) = {g, g, g};
    }
  }
  return im;
}

// The rule of the soft transitions, read through its blue byte: a spiral of greys 0-254,
// dark in the middle, so that the new picture opens from the centre and turns outwards.
Colour Rule() {
  Colour im(kW, kH);
  const double reach = std::hypot(kW / 2.0, kH / 2.0);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double dx = x - kW / 2 + 0.5, dy = y - kH / 2 + 0.5;
      const double turn = (std::atan2(dy, dx) + std::acos(-1.0)) / (2 * std::acos(-1.0));
      const int g = Clamp255(254 * (0.7 * std::hypot(dx, dy) / reach + 0.3 * turn));
      im.At(x, y) = {g, g, g};
    }
  }
  return im;
}

// A meadow: sky, distant trees, grass with a darker path, and scattered flowers.
Colour Garden() {
  Colour im(kW, kH);
  constexpr int kGround = 300;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (y < kGround) {
        im.At(x, y) = Ramp({{90, 150, 230}, {170, 210, 245}, {230, 240, 240}}, y / double(kGround));
      } else {
        const double t = (y - kGround) / double(kH - kGround);
        Rgb grass = Mix({120, 180, 80}, {60, 140, 40}, t);
        const double path = std::abs(x - 320 - (kH - y) * 0.4) - (20 + t * 160);
        if (path < 0) grass = Mix({200, 180, 130}, {170, 150, 100}, t);
        im.At(x, y) = grass;
      }
    }
  }
  Lcg rng{5};
  for (int i = 0; i < 26; ++i) {  // a row of round trees on the horizon
    const int cx = i * 26 + rng.Below(12), cy = kGround - 10 - rng.Below(16), r = 18 + rng.Below(12);
    for (int y = cy - r; y < kGround; ++y)
      for (int x = cx - r; x <= cx + r; ++x) {
        if (x < 0 || x >= kW || y < 0) continue;
        const double d = std::hypot(x - cx, y - cy) / r;
        if (d < 1 || (y > cy && std::abs(x - cx) < 3)) im.At(x, y) = Mix({70, 140, 70}, {30, 90, 40}, (y - cy + r) / (2.0 * r));
      }
  }
  const Rgb petals[] = {{250, 90, 110}, {255, 220, 80}, {250, 250, 250}, {170, 110, 230}};
  for (int i = 0; i < 170; ++i) {
    const int x = rng.Below(kW), y = kGround + 8 + rng.Below(kH - kGround - 10);
    if (std::abs(x - 320 - (kH - y) * 0.4) < 24 + (y - kGround) * 160.0 / (kH - kGround)) continue;  // not on the path
    const int r = 1 + (y - kGround) / 60;
    const Rgb c = petals[rng.Below(4)];
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (dx * dx + dy * dy <= r * r) im.Set(x + dx, y + dy, c);
    im.Set(x, y, {255, 200, 40});
  }
  Caption(im, "BMP 24 BIT + SHADOW COPY", 18, 18, 3);
  return im;
}

// The ball's sprite sheet: a shaded ball on the left (96 x 96), its shadow on the right
// (96 x 24, in the shadow key colour 8, 8, 8), magenta (the transparent key) around both.
Indexed Ball() {
  Indexed im(192, 96);
  constexpr int kKey = 0, kShadowKey = 1, kShades = 2, kShadeN = 60;
  im.palette[kKey] = {255, 0, 255};
  im.palette[kShadowKey] = {8, 8, 8};
  for (int i = 0; i < kShadeN; ++i)
    im.palette[kShades + i] = Ramp({{255, 250, 235}, {250, 120, 60}, {200, 40, 40}, {80, 10, 30}}, i / double(kShadeN - 1));
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 96; ++x) {
      const double dx = x - 47.5, dy = y - 47.5;
      if (dx * dx + dy * dy > 46.0 * 46.0) continue;
      // Lit from the top left: the distance from the highlight picks the shade.
      const double light = std::hypot(x - 32.0, y - 28.0) / 72.0;
      im.Set(x, y, kShades + Shade(light, kShadeN, x, y));
    }
  }
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 96; ++x) {
      const double dx = (x - 47.5) / 44.0, dy = (y - 11.5) / 10.0;
      if (dx * dx + dy * dy <= 1) im.Set(96 + x, y, kShadowKey);
    }
  return im;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: demo-pictures FOLDER\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  Colour valley = Valley(), plasma = Plasma(), disc = Disc(), garden = Garden(), rule = Rule();
  const bool ok = WriteBmp8(dir + "/title.bmp", Title(), 224) &&
                  WriteBmp8(dir + "/badge.bmp", Plate("16 COLOURS", 160, 40, 2, {40, 180, 190}, {10, 60, 100}), 16) &&
                  WriteBmp8(dir + "/zoom.bmp", Plate("ZOOM 150%", 144, 40, 2, {250, 170, 60}, {160, 60, 30}), 16) &&
                  WriteBmp8(dir + "/channels.bmp",
                            Plate(".PT1 TYPE 1 + CHANNEL MASKS + STRETCH", 480, 40, 2, {90, 90, 110}, {20, 20, 40}), 16) &&
                  WriteBmp8(dir + "/thanks.bmp", Plate("THANK YOU FOR WATCHING", 440, 64, 3, {120, 90, 200}, {40, 20, 90}), 16) &&
                  WriteBmp8(dir + "/TILES.BMP", Tiles(), 200) && WriteBmp24(dir + "/valley.bmp", valley) &&
                  WriteBmp24(dir + "/plasma.bmp", plasma) && WriteBmp24(dir + "/disc.bmp", disc) &&
                  WriteBmp24(dir + "/GARDEN.BMP", garden) && WriteBmp8(dir + "/ball.bmp", Ball(), 62) &&
                  WriteBmp24(dir + "/RULE.BMP", rule);
  return ok ? 0 : 1;
}
