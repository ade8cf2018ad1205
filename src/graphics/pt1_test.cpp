#include "graphics/pt1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "graphics/decode.h"
#include "graphics/decode_io.h"
#include "graphics/pic_encode.h"

namespace graphics {
namespace {

std::vector<std::uint8_t> Header(std::uint32_t type, std::int32_t w, std::int32_t h) {
  std::vector<std::uint8_t> f(pt1::kHeaderSize, 0);
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) f[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  put(0, type);
  put(4, 0xFFFFFFFF);
  put(16, static_cast<std::uint32_t>(w));
  put(20, static_cast<std::uint32_t>(h));
  return f;
}

// Type 2, 2 x 1: the second pixel is the first plus one delta code per channel.
TEST(Pt1, EveryDeltaCodeDecodesToItsValue) {
  for (const pt1::DeltaCode& c : pt1::kDeltaCodes) {
    std::vector<std::uint8_t> f = Header(2, 2, 1);
    f.insert(f.end(), {100, 150, 200});
    {
      io::BitWriter w(f);
      w.Code(pt1::kFirstRowLeftDelta);
      for (int k = 0; k < 3; ++k) w.Code(c.bits);
      w.Code("1");  // a trailing bit; it must not be read
    }
    DecodeResult d = DecodePt1(f);
    ASSERT_TRUE(d.ok());
    const auto& p = d.picture.pixels;
    EXPECT_EQ(p[3], static_cast<std::uint8_t>(100 + c.value)) << c.bits;
    EXPECT_EQ(p[4], static_cast<std::uint8_t>(150 + c.value)) << c.bits;
    EXPECT_EQ(p[5], static_cast<std::uint8_t>(200 + c.value)) << c.bits;
  }
}

TEST(Pt1, PixelCodesPickTheirPredictor) {
  // 2 x 2: up-left A, up B (raw), left C (raw); the last pixel takes the code under test.
  const std::uint8_t A[3] = {10, 20, 30}, B[3] = {50, 65, 70}, C[3] = {1, 2, 3};
  struct Case {
    std::string_view name;
    std::function<void(io::BitWriter&)> code;
    std::uint8_t expect[3];
  };
  auto delta_plus_one = [](io::BitWriter& w) { for (int k = 0; k < 3; ++k) w.Code("010"); };
  const Case cases[] = {
      {"med", [](io::BitWriter& w) { w.Code(pt1::kMed); }, {41, 47, 43}},
      {"med + 0", [](io::BitWriter& w) { w.Code(pt1::kMedDelta); w.Code("1"); w.Code("1"); w.Code("1"); }, {41, 47, 43}},
      {"left", [](io::BitWriter& w) { w.Code(pt1::kLeft); }, {1, 2, 3}},
      {"left + 1", [&](io::BitWriter& w) { w.Code(pt1::kLeftDelta); delta_plus_one(w); }, {2, 3, 4}},
      {"up-left", [](io::BitWriter& w) { w.Code(pt1::kUpLeft); }, {10, 20, 30}},
      {"up", [](io::BitWriter& w) { w.Code(pt1::kUp); }, {50, 65, 70}},
      {"up-left + 1", [&](io::BitWriter& w) { w.Code(pt1::kUpLeftDelta); delta_plus_one(w); }, {11, 21, 31}},
      {"up + 1", [&](io::BitWriter& w) { w.Code(pt1::kUpDelta); delta_plus_one(w); }, {51, 66, 71}},
      {"raw", [](io::BitWriter& w) { w.Code(pt1::kRaw); w.Bits(0x030201, 24); }, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> f = Header(2, 2, 2);
    f.insert(f.end(), A, A + 3);
    {
      io::BitWriter w(f);
      w.Code(pt1::kFirstRowRaw);
      w.Bits(static_cast<std::uint32_t>(B[0] | B[1] << 8 | B[2] << 16), 24);
      w.Code(pt1::kFirstRowRaw);  // the first column has the same three codes
      w.Bits(static_cast<std::uint32_t>(C[0] | C[1] << 8 | C[2] << 16), 24);
      c.code(w);
    }
    DecodeResult d = DecodePt1(f);
    ASSERT_TRUE(d.ok()) << c.name;
    EXPECT_EQ(0, std::memcmp(d.picture.pixels.data() + 9, c.expect, 3)) << c.name;
    EXPECT_EQ(d.picture.valid, 4) << c.name;
  }
}

TEST(Pt1, LzssReferencesReachTheStartingRing) {
  struct Case {
    std::string_view name;
    std::uint8_t b1, b2;
    std::vector<std::uint8_t> expect;
  };
  const Case cases[] = {
      {"write position", 0xEE, 0xF0, {0, 0, 0}},
      {"thirteen copies of each value", 0x00, 0x0F, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
      {"ascending run", 0x00, 0xD2, {0, 1, 2, 3, 4}},
      {"descending run", 0x00, 0xE1, {255, 254, 253, 252}},
      {"spaces", 0x80, 0xF0, {0x20, 0x20, 0x20}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> f = Header(1, static_cast<std::int32_t>(c.expect.size()), 1);
    f.insert(f.end(), {0x00, c.b1, c.b2});
    DecodeResult d = DecodePt1(f);
    ASSERT_TRUE(d.ok()) << c.name;
    EXPECT_TRUE(d.picture.grey);
    EXPECT_EQ(d.picture.pixels, c.expect) << c.name;
  }
}

std::uint32_t Rand(std::uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

struct ColourCase {
  std::string_view name;
  std::int32_t width, height;
  std::function<void(int x, int y, std::uint32_t& r, std::uint8_t* bgr)> pixel;
};

const ColourCase kColourCases[] = {
    {"noise", 37, 11, [](int, int, std::uint32_t& r, std::uint8_t* p) {
       std::uint32_t v = Rand(r);
       p[0] = static_cast<std::uint8_t>(v), p[1] = static_cast<std::uint8_t>(v >> 8), p[2] = static_cast<std::uint8_t>(v >> 16);
     }},
    {"gradient", 64, 48, [](int x, int y, std::uint32_t&, std::uint8_t* p) {
       p[0] = static_cast<std::uint8_t>(x * 4), p[1] = static_cast<std::uint8_t>(y * 5), p[2] = static_cast<std::uint8_t>(x + y);
     }},
    {"smooth with jitter", 50, 30, [](int x, int y, std::uint32_t& r, std::uint8_t* p) {
       for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(x * 2 + y * (k + 1) + Rand(r) % 7);
     }},
    {"flat", 20, 20, [](int, int, std::uint32_t&, std::uint8_t* p) { p[0] = 9, p[1] = 8, p[2] = 7; }},
    {"one pixel", 1, 1, [](int, int, std::uint32_t&, std::uint8_t* p) { p[0] = 1, p[1] = 2, p[2] = 3; }},
    {"one column", 1, 9, [](int, int y, std::uint32_t&, std::uint8_t* p) { p[0] = p[1] = p[2] = static_cast<std::uint8_t>(y * 30); }},
    {"grey blocks", 33, 17, [](int x, int y, std::uint32_t&, std::uint8_t* p) {
       p[0] = p[1] = p[2] = static_cast<std::uint8_t>((x / 4) * 16 + y / 4);
     }},
};

ColourImage MakeColour(const ColourCase& c) {
  ColourImage im;
  im.width = c.width;
  im.height = c.height;
  im.bgr.resize(static_cast<std::size_t>(c.width * c.height) * 3);
  std::uint32_t r = 777;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) c.pixel(x, y, r, &im.bgr[static_cast<std::size_t>(y * c.width + x) * 3]);
  return im;
}

bool IsGrey(const ColourImage& im) {
  for (std::size_t i = 0; i < im.bgr.size(); i += 3)
    if (im.bgr[i] != im.bgr[i + 1] || im.bgr[i] != im.bgr[i + 2]) return false;
  return true;
}

TEST(Pt1, EncodedPicturesDecodeToTheirInput) {
  for (const ColourCase& c : kColourCases) {
    ColourImage im = MakeColour(c);
    im.x = 12;
    im.y = -5;
    im.key = 0x123456;
    for (int type = 0; type <= 2; ++type) {
      SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(type));
      EncodeResult e = EncodePt1(im, type);
      if (type == 1 && !IsGrey(im)) {
        EXPECT_FALSE(e.ok);  // type 1 refuses colour rather than lose it
        continue;
      }
      ASSERT_TRUE(e.ok) << e.error;
      DecodeResult d = DecodePt1(e.bytes);
      ASSERT_TRUE(d.ok());
      const DecodedPicture& p = d.picture;
      EXPECT_EQ(p.width, im.width);
      EXPECT_EQ(p.height, im.height);
      EXPECT_EQ(p.valid, std::int64_t{im.width} * im.height);
      EXPECT_EQ(p.x, 12);
      EXPECT_EQ(p.y, -5);
      EXPECT_EQ(p.key, 0x123456u);
      if (type == 1) {
        ASSERT_EQ(p.pixels.size(), im.bgr.size() / 3);
        for (std::size_t i = 0; i < p.pixels.size(); ++i) ASSERT_EQ(p.pixels[i], im.bgr[i * 3]) << i;
      } else {
        EXPECT_EQ(p.pixels, im.bgr);
      }
    }
  }
}

TEST(Pt1, HeadersThatDrawNothingOrAreRefused) {
  struct Case {
    std::string_view name;
    std::uint32_t type;
    std::int32_t w, h;
    DecodeStatus status;
  };
  const Case cases[] = {
      {"type 3", 3, 4, 4, DecodeStatus::BadVersion},
      {"zero width", 0, 0, 4, DecodeStatus::Ok},
      {"negative height", 2, 4, -4, DecodeStatus::Ok},
      {"beyond the pixel limit", 0, 1 << 14, 1 << 14, DecodeStatus::BadSize},
  };
  for (const Case& c : cases) {
    DecodeResult d = DecodePt1(Header(c.type, c.w, c.h));
    EXPECT_EQ(d.status, c.status) << c.name;
    EXPECT_EQ(d.picture.valid, 0) << c.name;
    EXPECT_TRUE(d.picture.pixels.empty()) << c.name;
  }
  DecodeResult d = DecodePt1(Header(2, 4, -4));
  EXPECT_EQ(d.picture.stored_height, -4);  // reported to the script as stored
}

TEST(Pt1, TruncatedDataDecodesItsBeginning) {
  ColourImage im = MakeColour(kColourCases[0]);
  for (int type : {0, 2}) {
    EncodeResult e = EncodePt1(im, type);
    ASSERT_TRUE(e.ok);
    e.bytes.resize(pt1::kHeaderSize + 100);
    DecodeResult d = DecodePt1(e.bytes);
    ASSERT_TRUE(d.ok());
    EXPECT_LE(d.picture.valid, std::int64_t{im.width} * im.height);
    EXPECT_TRUE(std::equal(d.picture.pixels.begin(), d.picture.pixels.begin() + 60, im.bgr.begin())) << type;
  }
}

}  // namespace
}  // namespace graphics
