// kobal-pic: encodes PNG or BMP pictures into the engine's own picture formats (the packed
// 256- and 16-colour formats and .pt1), and decodes any picture the engine reads back to PNG.
//
// Exit status: 0 done, 1 the input could not be read or encoded, 2 usage.
#include <png.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cli.h"
#include "tools/file_io.h"
#include "graphics/decode.h"
#include "graphics/pic_encode.h"
#include "platform/memory.h"

namespace {

using graphics::ColourImage;
using graphics::DecodedPicture;
using graphics::DecodeResult;
using graphics::DecodeStatus;
using graphics::EncodeResult;
using graphics::IndexedImage;

constexpr int kExitOk = 0, kExitFailed = 1, kExitUsage = 2;

constexpr const char* kUsage =
    "usage: kobal-pic encode FORMAT [OPTIONS] INPUT OUTPUT\n"
    "       kobal-pic decode [--format FORMAT] INPUT OUTPUT.png\n"
    "\n"
    "Encodes a PNG or BMP picture into one of the engine's picture formats, or decodes a\n"
    "picture the engine reads (packed formats, .pt1, BMP) into a PNG file.\n"
    "\n"
    "FORMAT:\n"
    "  pic256         packed 256-colour picture (even width)\n"
    "  pic16          packed 16-colour picture (width a multiple of 8)\n"
    "  pt1            true-colour .pt1 picture\n"
    "\n"
    "encode options:\n"
    "  --type N       .pt1 type: 0 colour (default), 1 grey levels, 2 predictive code\n"
    "  --x N, --y N   position stored in the file (pic16: x a multiple of 8)\n"
    "  --key K        transparent colour: a palette index (pic256, pic16); for pt1 a colour,\n"
    "                 #RRGGBB or 0xBBGGRR (the order of script colours, red in the low byte)\n"
    "  --nibbles      pic16: store the palette as packed nibbles\n"
    "  --mask         pic16: store a presence mask before the palette\n"
    "  --no-palette   pic16: store no palette\n"
    "  --round-palette  pic16: round palette components to the 16 levels the format holds\n"
    "\n"
    "A palettized input keeps its indices and palette; a true-colour input for a packed\n"
    "format gets a palette of its colours in order of appearance. Decoding the output gives\n"
    "back the input exactly.\n"
    "\n"
    "decode: the format follows from the extension (.pt1, .bmp, or a file starting with \"BM\");\n"
    "packed pictures need --format pic256 or pic16.\n"
    "\n"
    "Exit status: 0 done, 1 the input could not be read or encoded, 2 usage.\n"
    "\n"
    "kobal-pic --version prints the version.\n";

int Usage(const std::string& why) {
  std::fprintf(stderr, "kobal-pic: %s (try --help)\n", why.c_str());
  return kExitUsage;
}

int Failed(const std::string& why) {
  std::fprintf(stderr, "kobal-pic: %s\n", why.c_str());
  return kExitFailed;
}



// A picture read from PNG or BMP: palettized (indices + palette) or blue, green, red.
struct Input {
  bool indexed = false;
  IndexedImage index;
  ColourImage colour;
};

std::string StatusText(DecodeStatus s) {
  switch (s) {
    case DecodeStatus::Ok: return "ok";
    case DecodeStatus::BadVersion: return "the .pt1 type is above 2";
    case DecodeStatus::BadPlanes: return "the bitmap has more than one plane";
    case DecodeStatus::BadBitCount: return "the bitmap is not 1, 4, 8 or 24 bits per pixel";
    case DecodeStatus::Compressed: return "the bitmap is compressed";
    case DecodeStatus::BadSize: return "the picture size is impossible or too large";
    case DecodeStatus::NotBitmap: return "not a BMP file";
  }
  return "cannot be decoded";
}

bool ReadPng(const std::string& path, const std::vector<std::uint8_t>& bytes, Input& in, std::string& why) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    why = path + ": not a PNG or BMP picture (" + image.message + ")";
    return false;
  }
  const bool palettized = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  image.format = palettized ? PNG_FORMAT_BGR_COLORMAP : PNG_FORMAT_BGR;
  const std::size_t w = image.width, h = image.height;
  if (w > 65535 * 8 || h > 65535 || static_cast<std::int64_t>(w * h) > graphics::kMaxPicturePixels) {
    png_image_free(&image);
    why = path + ": the picture is too large (" + std::to_string(w) + " x " + std::to_string(h) +
          "; the engine reads pictures of at most " + std::to_string(graphics::kMaxPicturePixels) + " pixels)";
    return false;
  }
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  std::vector<std::uint8_t> colormap(palettized ? 256 * 3 : 0);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, palettized ? colormap.data() : nullptr)) {
    why = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  if (palettized) {
    in.indexed = true;
    in.index.width = static_cast<std::int32_t>(w);
    in.index.height = static_cast<std::int32_t>(h);
    in.index.pixels = std::move(pixels);
    in.index.colours = static_cast<int>(image.colormap_entries);
    for (int i = 0; i < in.index.colours; ++i)
      for (int k = 0; k < 3; ++k) in.index.palette[i * 4 + k] = colormap[static_cast<std::size_t>(i) * 3 + k];
  } else {
    in.colour.width = static_cast<std::int32_t>(w);
    in.colour.height = static_cast<std::int32_t>(h);
    in.colour.bgr = std::move(pixels);
  }
  return true;
}

bool ReadInput(const std::string& path, Input& in, std::string& why) {
  std::vector<std::uint8_t> bytes;
  if (!tools::ReadWholeFile(path, bytes)) {
    why = path + ": cannot be read";
    return false;
  }
  if (!graphics::IsBmp(bytes)) return ReadPng(path, bytes, in, why);
  DecodeResult d = graphics::DecodeBmp(bytes);
  if (!d.ok()) {
    why = path + ": " + StatusText(d.status);
    return false;
  }
  const DecodedPicture& p = d.picture;
  if (p.depth == 8) {
    in.indexed = true;
    in.index.width = p.width;
    in.index.height = p.height;
    in.index.pixels = p.pixels;
    in.index.palette = p.palette;
    in.index.colours = p.palette_size;
    for (int i = 0; i < 256; ++i) in.index.palette[i * 4 + 3] = 0;
  } else {
    in.colour.width = p.width;
    in.colour.height = p.height;
    in.colour.bgr = p.pixels;
  }
  return true;
}

ColourImage ToColour(const IndexedImage& im) {
  ColourImage c;
  c.width = im.width;
  c.height = im.height;
  c.bgr.reserve(im.pixels.size() * 3);
  for (std::uint8_t v : im.pixels) c.bgr.insert(c.bgr.end(), &im.palette[v * 4u], &im.palette[v * 4u] + 3);
  return c;
}

// A palette of the picture's colours in order of first appearance; false above `limit`.
bool ToIndexed(const ColourImage& c, int limit, IndexedImage& out, std::string& why) {
  std::map<std::uint32_t, std::uint8_t> seen;
  out = {};
  out.width = c.width;
  out.height = c.height;
  out.pixels.reserve(c.bgr.size() / 3);
  for (std::size_t i = 0; i < c.bgr.size(); i += 3) {
    std::uint32_t key = c.bgr[i] | c.bgr[i + 1] << 8 | c.bgr[i + 2] << 16;
    auto it = seen.find(key);
    if (it == seen.end()) {
      if (static_cast<int>(seen.size()) == limit) {
        why = "the picture has more than " + std::to_string(limit) + " colours";
        return false;
      }
      std::uint8_t index = static_cast<std::uint8_t>(seen.size());
      it = seen.emplace(key, index).first;
      std::memcpy(&out.palette[index * 4u], &c.bgr[i], 3);
    }
    out.pixels.push_back(it->second);
  }
  out.colours = static_cast<int>(seen.size());
  return true;
}

bool ParseInt(std::string_view text, std::int64_t& out) {
  std::string s(text);
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 0);
  if (s.empty() || *end != 0 || errno != 0) return false;
  out = v;
  return true;
}

// A colour as a preparer writes it: "#RRGGBB" (red first) or a number in the order script
// colours have, 0x00BBGGRR (red in the low byte). The .pt1 key field holds 0x00RRGGBB (blue
// in the low byte, the order of a pixel's bytes), so the value is turned round for it.
bool ParseColourKey(std::string_view text, std::int64_t& file_key) {
  std::int64_t bbggrr = 0;
  if (!text.empty() && text[0] == '#') {
    std::int64_t rrggbb = 0;
    if (text.size() != 7 || !std::isxdigit(static_cast<unsigned char>(text[1])) ||
        !ParseInt("0x" + std::string(text.substr(1)), rrggbb)) {
      return false;
    }
    bbggrr = (rrggbb & 0xFF) << 16 | (rrggbb & 0xFF00) | (rrggbb >> 16 & 0xFF);
  } else if (!ParseInt(text, bbggrr) || bbggrr < 0 || bbggrr > 0xFFFFFF) {
    return false;
  }
  file_key = (bbggrr & 0xFF) << 16 | (bbggrr & 0xFF00) | (bbggrr >> 16 & 0xFF);
  return true;
}

int Encode(std::vector<std::string_view> args) {
  if (args.empty()) return Usage("encode needs a format");
  const std::string format(args[0]);
  if (format != "pic256" && format != "pic16" && format != "pt1") return Usage("unknown format '" + format + "'");
  std::int64_t type = 0, x = 0, y = 0, key = -1;
  graphics::Pic16Options pic16;
  bool round_palette = false;
  std::vector<std::string> files;
  std::optional<std::string_view> key_text;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string_view a = args[i];
    auto number = [&](std::int64_t& out) {
      if (i + 1 >= args.size() || !ParseInt(args[i + 1], out)) return false;
      ++i;
      return true;
    };
    if (a == "--type") {
      if (!number(type) || type < 0 || type > 2) return Usage("--type needs 0, 1 or 2");
    } else if (a == "--x") {
      if (!number(x)) return Usage("--x needs a number");
    } else if (a == "--y") {
      if (!number(y)) return Usage("--y needs a number");
    } else if (a == "--key") {
      if (i + 1 >= args.size()) return Usage("--key needs a value");
      key_text = args[++i];
    } else if (a == "--nibbles") {
      pic16.nibbles = true;
    } else if (a == "--mask") {
      pic16.mask = true;
    } else if (a == "--no-palette") {
      pic16.palette = false;
    } else if (a == "--round-palette") {
      round_palette = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option '" + std::string(a) + "'");
    } else {
      files.emplace_back(a);
    }
  }
  if (files.size() != 2) return Usage("encode needs an INPUT and an OUTPUT file");
  if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return Usage("the position is out of range");
  if (key_text) {
    if (format == "pt1" && !ParseColourKey(*key_text, key)) {
      return Usage("--key needs a colour: #RRGGBB, or 0xBBGGRR as scripts write colours");
    }
    if (format != "pt1" && (!ParseInt(*key_text, key) || key < 0)) return Usage("--key needs a palette index");
  }

  Input in;
  std::string why;
  if (!ReadInput(files[0], in, why)) return Failed(why);
  EncodeResult r;
  if (format == "pt1") {
    ColourImage c = in.indexed ? ToColour(in.index) : in.colour;
    c.x = static_cast<std::int32_t>(x);
    c.y = static_cast<std::int32_t>(y);
    c.key = key;
    r = graphics::EncodePt1(c, static_cast<int>(type));
  } else {
    const int limit = format == "pic16" ? 16 : 256;
    IndexedImage im;
    bool fits = in.indexed;
    if (fits && limit == 16) {
      for (std::uint8_t v : in.index.pixels) fits = fits && v < 16;
    }
    if (fits) {
      im = in.index;
    } else if (!ToIndexed(in.indexed ? ToColour(in.index) : in.colour, limit, im, why)) {
      return Failed(files[0] + ": " + why);
    }
    if (limit == 16 && im.colours > 16) im.colours = 16;
    if (limit == 16 && round_palette) {
      for (int i = 0; i < 16 * 4; ++i)
        im.palette[i] = static_cast<std::uint8_t>((im.palette[i] + 8) / 17 * 17);
    } else if (limit == 16 && pic16.palette) {
      // The format keeps 16 levels a component: 0x00, 0x11, ... 0xFF.
      for (int i = 0; i < im.colours; ++i) {
        const std::uint8_t* bgr = &im.palette[i * 4];
        if (bgr[0] % 17 != 0 || bgr[1] % 17 != 0 || bgr[2] % 17 != 0) {
          char colour[8];
          std::snprintf(colour, sizeof colour, "#%02X%02X%02X", bgr[2], bgr[1], bgr[0]);
          return Failed(files[0] + ": palette colour " + std::to_string(i) + " (" + colour +
                        ") is not on the 16 levels a pic16 palette holds (00, 11, 22 ... FF); "
                        "--round-palette rounds it");
        }
      }
    }
    im.x = static_cast<std::int32_t>(x);
    im.y = static_cast<std::int32_t>(y);
    im.key = static_cast<std::int32_t>(key > 65535 ? 65535 : key);
    r = limit == 16 ? graphics::EncodePic16(im, pic16) : graphics::EncodePic256(im);
  }
  if (!r.ok) return Failed(files[0] + ": " + r.error);
  if (!tools::WriteWholeFile(files[1], r.bytes)) return Failed(files[1] + ": cannot be written");
  return kExitOk;
}

bool WritePng(const std::string& path, const DecodedPicture& p, std::string& why) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  std::vector<std::uint8_t> colormap;
  if (p.grey) {
    image.format = PNG_FORMAT_GRAY;
  } else if (p.depth == 8) {
    image.format = PNG_FORMAT_BGR_COLORMAP;
    image.colormap_entries = 256;
    for (int i = 0; i < 256; ++i) colormap.insert(colormap.end(), &p.palette[i * 4], &p.palette[i * 4] + 3);
  } else {
    image.format = PNG_FORMAT_BGR;
  }
  // Made in memory first: the file is then written whole, replacing the old one at once.
  const void* map = colormap.empty() ? nullptr : colormap.data();
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, p.pixels.data(), 0, map)) {
    why = path + ": " + image.message;
    return false;
  }
  std::vector<std::uint8_t> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, p.pixels.data(), 0, map)) {
    why = path + ": " + image.message;
    return false;
  }
  png.resize(size);
  if (!tools::WriteWholeFile(path, png)) {
    why = path + ": cannot be written";
    return false;
  }
  return true;
}

int Decode(std::vector<std::string_view> args) {
  std::string format;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--format") {
      if (i + 1 >= args.size()) return Usage("--format needs pic256, pic16 or pt1");
      format = args[++i];
      if (format != "pic256" && format != "pic16" && format != "pt1") return Usage("unknown format '" + format + "'");
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return Usage("unknown option '" + std::string(args[i]) + "'");
    } else {
      files.emplace_back(args[i]);
    }
  }
  if (files.size() != 2) return Usage("decode needs an INPUT and an OUTPUT file");
  std::vector<std::uint8_t> bytes;
  if (!tools::ReadWholeFile(files[0], bytes)) return Failed(files[0] + ": cannot be read");
  auto ends_with = [&](std::string_view suffix) {
    const std::string& f = files[0];
    if (f.size() < suffix.size()) return false;
    for (std::size_t k = 0; k < suffix.size(); ++k)
      if (std::tolower(static_cast<unsigned char>(f[f.size() - suffix.size() + k])) != suffix[k]) return false;
    return true;
  };
  DecodeResult d;
  if (format.empty() && graphics::IsBmp(bytes)) d = graphics::DecodeBmp(bytes);
  else if (format == "pt1" || (format.empty() && ends_with(".pt1"))) d = graphics::DecodePt1(bytes);
  else if (format == "pic256") d = graphics::DecodePic256(bytes);
  else if (format == "pic16") d = graphics::DecodePic16(bytes);
  else return Usage(files[0] + ": say which format with --format");
  if (!d.ok()) return Failed(files[0] + ": " + StatusText(d.status));
  if (d.picture.width <= 0 || d.picture.height <= 0) return Failed(files[0] + ": the picture is empty");
  std::string why;
  if (!WritePng(files[1], d.picture, why)) return Failed(why);
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  platform::InstallOutOfMemoryHandler("kobal-pic");
  if (const int status = tools::StandardArguments(argc, argv, "kobal-pic", "encode|decode", kUsage); status >= 0) {
    return status;
  }
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::vector<std::string_view> rest(args.begin() + 1, args.end());
  if (args[0] == "encode") return Encode(rest);
  if (args[0] == "decode") return Decode(rest);
  return Usage("unknown command '" + std::string(args[0]) + "'");
}
