#include "graphics/pic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "graphics/decode.h"
#include "graphics/decode_io.h"
#include "graphics/pic_encode.h"

namespace graphics {
namespace {

std::uint32_t Rand(std::uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

struct ImageCase {
  std::string_view name;
  std::int32_t width, height;
  int colours;
  // Pixel value at (x, y); `r` is a per-case random source.
  std::function<std::uint8_t(int x, int y, std::uint32_t& r)> pixel;
};

IndexedImage Make(const ImageCase& c) {
  IndexedImage im;
  im.width = c.width;
  im.height = c.height;
  im.colours = c.colours;
  std::uint32_t r = 12345;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) im.pixels.push_back(c.pixel(x, y, r));
  for (int i = 0; i < c.colours; ++i) {
    // Components that the 16-colour format can hold (multiples of 17).
    im.palette[i * 4 + 0] = static_cast<std::uint8_t>((i * 7 % 16) * 17);
    im.palette[i * 4 + 1] = static_cast<std::uint8_t>((i * 3 % 16) * 17);
    im.palette[i * 4 + 2] = static_cast<std::uint8_t>((15 - i % 16) * 17);
  }
  return im;
}

void ExpectSame(const IndexedImage& in, const DecodeResult& out, std::string_view what) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(out.ok());
  const DecodedPicture& p = out.picture;
  EXPECT_EQ(p.width, in.width);
  EXPECT_EQ(p.height, in.height);
  EXPECT_EQ(p.valid, std::int64_t{in.width} * in.height);
  EXPECT_EQ(p.pixels, in.pixels);
  EXPECT_EQ(p.x, in.x);
  EXPECT_EQ(p.y, in.y);
  for (int i = 0; i < in.colours; ++i) {
    ASSERT_TRUE(p.stored[i]) << "entry " << i;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p.palette[i * 4 + k], in.palette[i * 4 + k]) << "entry " << i;
  }
}

// Every picture shape that exercises a different part of the stream: runs of literal pairs,
// copies from every distance, rows up to the widest that references can span, and wider.
const ImageCase kCases16[] = {
    {"noise", 64, 16, 16, [](int, int, std::uint32_t& r) { return static_cast<std::uint8_t>(Rand(r) % 16); }},
    {"flat", 32, 8, 16, [](int, int, std::uint32_t&) { return std::uint8_t{3}; }},
    {"vertical stripes", 40, 12, 16, [](int x, int, std::uint32_t&) { return static_cast<std::uint8_t>(x / 3 % 16); }},
    {"checker", 16, 16, 16, [](int x, int y, std::uint32_t&) { return static_cast<std::uint8_t>((x / 2 + y) % 2 ? 9 : 14); }},
    {"rows repeat every 4", 1016, 9, 16,
     [](int x, int y, std::uint32_t&) { return static_cast<std::uint8_t>((x * 31 + (y % 4) * 7) % 13); }},
    {"wider than the ring reach", 2048, 3, 16, [](int x, int, std::uint32_t&) { return static_cast<std::uint8_t>(x % 5); }},
    {"one row", 8, 1, 2, [](int x, int, std::uint32_t&) { return static_cast<std::uint8_t>(x & 1); }},
    {"mostly flat, some noise", 96, 20, 16,
     [](int, int, std::uint32_t& r) { return static_cast<std::uint8_t>(Rand(r) % 9 == 0 ? Rand(r) % 16 : 0); }},
};

TEST(Pic16, EncodedPicturesDecodeToTheirInput) {
  const Pic16Options options[] = {{true, false, false}, {true, true, false}, {true, false, true},
                                  {true, true, true}, {false, false, false}};
  for (const ImageCase& c : kCases16) {
    IndexedImage im = Make(c);
    im.x = 16;
    im.y = -3;
    im.key = 5;
    for (const Pic16Options& o : options) {
      EncodeResult e = EncodePic16(im, o);
      ASSERT_TRUE(e.ok) << c.name << ": " << e.error;
      DecodeResult d = DecodePic16(e.bytes);
      IndexedImage expect = im;
      if (!o.palette) expect.colours = 0;
      ExpectSame(expect, d, std::string(c.name) + " options " + std::to_string(o.palette) +
                                std::to_string(o.nibbles) + std::to_string(o.mask));
      EXPECT_EQ(d.picture.key, 5u);
    }
  }
}

TEST(Pic256, EncodedPicturesDecodeToTheirInput) {
  const ImageCase cases[] = {
      {"noise", 50, 20, 256, [](int, int, std::uint32_t& r) { return static_cast<std::uint8_t>(Rand(r)); }},
      {"gradient", 256, 4, 256, [](int x, int, std::uint32_t&) { return static_cast<std::uint8_t>(x); }},
      {"one pair", 2, 1, 3, [](int x, int, std::uint32_t&) { return static_cast<std::uint8_t>(x + 1); }},
      {"two columns", 2, 30, 200, [](int x, int y, std::uint32_t&) { return static_cast<std::uint8_t>(x * 100 + y % 3); }},
      {"wide", 2000, 5, 256, [](int x, int y, std::uint32_t&) { return static_cast<std::uint8_t>((x / 7) ^ (y * 3)); }},
      {"blocks", 120, 40, 64, [](int x, int y, std::uint32_t&) { return static_cast<std::uint8_t>(x / 10 * 4 + y / 10); }},
  };
  for (const ImageCase& c : cases) {
    IndexedImage im = Make(c);
    im.x = -40;
    im.y = 700;
    for (std::int32_t key : {-1, 0, 200}) {
      im.key = key;
      EncodeResult e = EncodePic256(im);
      ASSERT_TRUE(e.ok) << c.name << ": " << e.error;
      DecodeResult d = DecodePic256(e.bytes);
      ExpectSame(im, d, c.name);
      EXPECT_EQ(d.picture.key, key < 0 ? 0xFFFFu : static_cast<std::uint32_t>(key));
      for (int i = im.colours; i < 256; ++i) EXPECT_FALSE(d.picture.stored[i]) << c.name << " entry " << i;
    }
  }
}

// Hand-built streams, written with the same bit order the decoder reads.
std::vector<std::uint8_t> Stream256(std::uint16_t width, std::uint16_t height,
                                    const std::function<void(io::BitWriter&)>& body) {
  std::vector<std::uint8_t> f(pic::kStream256, 0);
  f[9] = static_cast<std::uint8_t>(width);
  f[10] = static_cast<std::uint8_t>(width >> 8);
  f[11] = static_cast<std::uint8_t>(height);
  f[12] = static_cast<std::uint8_t>(height >> 8);
  {
    io::BitWriter w(f);
    body(w);
  }
  return f;
}

TEST(Pic256, PositionCodesAgainstThePreviousOne) {
  struct Case {
    std::string_view name;
    std::function<void(io::BitWriter&)> body;
    std::vector<std::uint8_t> pixels;
  };
  const Case cases[] = {
      // The first position code compares with position 0: code 0 starts a run of pairs.
      {"first code 0 is a run", [](io::BitWriter& w) { w.Bits(0x0201, 16); w.Bits(0, 2); w.Bits(0x0403, 16); },
       {1, 2, 3, 4}},
      // Position 1 (dx 2, same row) copies the pair before; length code "1" = one pair.
      {"position 1 copies the last pair", [](io::BitWriter& w) { w.Bits(0x0201, 16); w.Bits(1, 2); w.Bit(1); },
       {1, 2, 1, 2}},
      // A copy, then the same position again: the repeat switches to literal pairs.
      {"repeat after a copy is a run",
       [](io::BitWriter& w) {
         w.Bits(0x0201, 16);
         w.Bits(1, 2); w.Bit(1);                // copy one pair
         w.Bits(1, 2);                          // position 1 again: a run
         w.Bits(0x0605, 16); w.Bit(1);          // pair, another pair follows
         w.Bits(0x0807, 16); w.Bit(0);          // pair, back to positions
         w.Bits(1, 2); w.Bit(1);                // position 1 differs from "none": a copy
       },
       {1, 2, 1, 2, 5, 6, 7, 8, 7, 8}},
      // Length code 001 + 2 bits: 4 + m pairs; an overlapping copy repeats the pattern.
      {"overlapping long copy", [](io::BitWriter& w) { w.Bits(0x0201, 16); w.Bits(1, 2); w.Code("001"); w.Bits(1, 2); },
       {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> f = Stream256(static_cast<std::uint16_t>(c.pixels.size()), 1, c.body);
    DecodeResult d = DecodePic256(f);
    ASSERT_TRUE(d.ok()) << c.name;
    EXPECT_EQ(d.picture.pixels, c.pixels) << c.name;
    EXPECT_EQ(d.picture.valid, static_cast<std::int64_t>(c.pixels.size())) << c.name;
  }
}

TEST(Pic16, FirstPairUsesTheStartingMoveToFrontLists) {
  // One 8 x 1 picture, no palette: c0 = 5 as 4 bits; colour code "00" is entry 0 of list 5,
  // which starts as (16 - 5 - 0) mod 16 = 11. Then a run of three pairs, each colour code
  // read in the context of the pixel before it, and moved to the front of its list.
  std::vector<std::uint8_t> f(pic::kHeader16, 0);
  f[0] = pic::kFlagNoPalette;
  f[8] = 1;   // width 8
  f[10] = 1;  // height 1
  {
    io::BitWriter w(f);
    w.Bits(5, 4);
    w.Code("00");             // list 5 entry 0 -> 11
    w.Bits(0, 2);             // position 0 = previous: a run
    w.Code("01");             // list 11 entry 1 -> (16 - 11 - 1) = 4
    w.Code("111"); w.Bits(7, 3);  // list 4 entry 15 -> (16 - 4 - 15) mod 16 = 13
    w.Bit(1);
    w.Code("00");             // list 13 entry 0 -> 3
    w.Code("00");             // list 3 entry 0 -> 13
    w.Bit(1);
    w.Code("00");             // list 13 still starts with 3
    w.Code("01");             // list 3: 13 at the front, then 12 -> 12
  }
  DecodeResult d = DecodePic16(f);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.picture.pixels, (std::vector<std::uint8_t>{5, 11, 4, 13, 3, 13, 3, 12}));
}

TEST(Pic16, PaletteBlockLayouts) {
  // Colour 0 = green 1, red 2, blue 3; colour 1 = green 15, red 0, blue 8; mask stores only 1.
  struct Case {
    std::string_view name;
    std::uint8_t flags;
    std::vector<std::uint8_t> block;
    bool first_stored;
  };
  std::vector<std::uint8_t> bytes(48, 0), nibbles(24, 0);
  const std::uint8_t comps[6] = {1, 2, 3, 15, 0, 8};
  for (int k = 0; k < 6; ++k) {
    bytes[k] = comps[k];
    nibbles[k / 2] = static_cast<std::uint8_t>(nibbles[k / 2] | comps[k] << (k % 2 * 4));
  }
  std::vector<std::uint8_t> masked(2 + nibbles.size(), 0);
  masked[0] = 0x02;
  std::copy(nibbles.begin(), nibbles.end(), masked.begin() + 2);
  const Case cases[] = {
      {"one per byte", 0, bytes, true},
      {"nibbles", pic::kFlagNibbles, nibbles, true},
      {"mask and nibbles", pic::kFlagNibbles | pic::kFlagMask, masked, false},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> f(pic::kHeader16, 0);
    f[0] = c.flags;
    f.insert(f.end(), c.block.begin(), c.block.end());
    DecodeResult d = DecodePic16(f);
    ASSERT_TRUE(d.ok()) << c.name;
    const DecodedPicture& p = d.picture;
    EXPECT_EQ(p.stored[0], c.first_stored) << c.name;
    if (c.first_stored) {
      EXPECT_EQ(p.palette[0], 3 * 17) << c.name;   // blue
      EXPECT_EQ(p.palette[1], 1 * 17) << c.name;   // green
      EXPECT_EQ(p.palette[2], 2 * 17) << c.name;   // red
    }
    EXPECT_TRUE(p.stored[1]) << c.name;
    EXPECT_EQ(p.palette[4], 8 * 17) << c.name;
    EXPECT_EQ(p.palette[5], 15 * 17) << c.name;
    EXPECT_EQ(p.palette[6], 0) << c.name;
    EXPECT_EQ(p.width, 0) << c.name;   // width 0: nothing to decode
  }
}

TEST(PackedFormats, TruncatedOrRandomStreamsStayInsideThePicture) {
  IndexedImage im = Make(kCases16[0]);
  EncodeResult e16 = EncodePic16(im);
  EncodeResult e256 = EncodePic256(im);
  ASSERT_TRUE(e16.ok && e256.ok);
  // A cut stream decodes its first rows exactly; complete rows only count as decoded.
  std::vector<std::uint8_t> cut(e256.bytes.begin(), e256.bytes.begin() + pic::kStream256 + 200);
  DecodeResult d = DecodePic256(cut);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.picture.valid % im.width, 0);
  EXPECT_GT(d.picture.valid, 0);
  EXPECT_TRUE(std::equal(im.pixels.begin(), im.pixels.begin() + d.picture.valid / 2, d.picture.pixels.begin()));
  // Random bytes after a valid header: decoding ends, whatever the stream says.
  std::uint32_t r = 99;
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> f16(e16.bytes.begin(), e16.bytes.begin() + 60);
    std::vector<std::uint8_t> f256(e256.bytes.begin(), e256.bytes.begin() + pic::kStream256);
    for (int k = 0; k < 64; ++k) {
      f16.push_back(static_cast<std::uint8_t>(Rand(r)));
      f256.push_back(static_cast<std::uint8_t>(Rand(r)));
    }
    for (const DecodeResult& x : {DecodePic16(f16), DecodePic256(f256)}) {
      ASSERT_TRUE(x.ok());
      EXPECT_LE(x.picture.valid, std::int64_t{im.width} * im.height);
      EXPECT_EQ(x.picture.pixels.size(), static_cast<std::size_t>(im.width * im.height));
    }
  }
}

TEST(PackedFormats, SizesAboveTheLimitAreRefused) {
  std::vector<std::uint8_t> f256(pic::kStream256, 0xFF), f16(pic::kHeader16, 0xFF);
  EXPECT_EQ(DecodePic256(f256).status, DecodeStatus::BadSize);   // 65535 x 65535
  EXPECT_EQ(DecodePic16(f16).status, DecodeStatus::BadSize);     // 524280 x 65535
  f256[9] = 100, f256[10] = 0, f256[11] = 100, f256[12] = 0;
  EXPECT_EQ(DecodePic256(f256, 9999).status, DecodeStatus::BadSize);
  EXPECT_EQ(DecodePic256(f256, 10000).status, DecodeStatus::Ok);
}

}  // namespace
}  // namespace graphics
