// Encoders for the engine's own picture formats (the packed 16- and 256-colour formats and
// .pt1), used by the picture tool and the tests. Decoding an encoder's output gives back its
// input exactly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace graphics {

// A palettized picture: one index per pixel, top row first, no padding.
struct IndexedImage {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::array<std::uint8_t, 1024> palette{};  // blue, green, red, 0
  int colours = 0;                           // palette entries to store (from entry 0)
  std::int32_t x = 0, y = 0;                 // position to store in the file
  std::int32_t key = -1;                     // transparent index, -1 none
};

// A true-colour picture: blue, green, red per pixel, top row first, no padding.
struct ColourImage {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> bgr;
  std::int32_t x = 0, y = 0;
  std::int64_t key = -1;                     // transparent 0x00RRGGBB, -1 none
};

struct EncodeResult {
  bool ok = false;
  std::string error;                         // why not, in English, for the tool's message
  std::vector<std::uint8_t> bytes;
};

struct Pic16Options {
  bool palette = true;    // write the palette block
  bool nibbles = false;   // pack the palette components as nibbles
  bool mask = false;      // write a presence mask (entries below `colours` are stored)
};

// Width must be even, at most 65535, like the height.
EncodeResult EncodePic256(const IndexedImage& image);
// Width a multiple of 8, indices below 16, palette components multiples of 17.
EncodeResult EncodePic16(const IndexedImage& image, const Pic16Options& options = {});
// type 0: blue, green, red; 1: grey (every pixel must have blue = green = red); 2: predictive.
EncodeResult EncodePt1(const ColourImage& image, int type);

}  // namespace graphics
