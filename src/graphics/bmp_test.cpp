#include "graphics/bmp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "graphics/decode.h"

// The reference decoder for the BMP Suite comparison: an independent implementation that the
// project already depends on for pictures, compiled privately into this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_ASSERT(x) ((void)0)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace graphics {
namespace {

namespace fs = std::filesystem;

// The BMP Suite files are kept in the repository's test data (tests/data/bmpsuite).
fs::path SuiteDir() { return fs::path(KOBAL_TESTDATA_DIR) / "bmpsuite"; }

std::vector<std::uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// RGB bytes of a decoded picture, palettized pictures through their colour table.
std::vector<std::uint8_t> ToRgb(const DecodedPicture& p) {
  std::vector<std::uint8_t> rgb;
  const std::size_t n = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
  rgb.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* c = p.depth == 24 ? &p.pixels[i * 3] : &p.palette[p.pixels[i] * 4u];
    rgb.insert(rgb.end(), {c[2], c[1], c[0]});
  }
  return rgb;
}

TEST(Bmp, SuiteGoodFilesMatchTheReferenceDecoder) {
  struct Case {
    std::string_view file;
    DecodeStatus status;   // what the loader makes of it; Ok ones are compared pixel by pixel
  };
  const Case cases[] = {
      {"pal1.bmp", DecodeStatus::Ok},          {"pal1bg.bmp", DecodeStatus::Ok},
      {"pal1wb.bmp", DecodeStatus::Ok},        {"pal4.bmp", DecodeStatus::Ok},
      {"pal4gs.bmp", DecodeStatus::Ok},        {"pal4rle.bmp", DecodeStatus::Compressed},
      {"pal8-0.bmp", DecodeStatus::Ok},        {"pal8.bmp", DecodeStatus::Ok},
      {"pal8gs.bmp", DecodeStatus::Ok},        {"pal8nonsquare.bmp", DecodeStatus::Ok},
      {"pal8os2.bmp", DecodeStatus::Ok},       {"pal8rle.bmp", DecodeStatus::Compressed},
      {"pal8topdown.bmp", DecodeStatus::Ok},   {"pal8v4.bmp", DecodeStatus::Ok},
      {"pal8v5.bmp", DecodeStatus::Ok},        {"pal8w124.bmp", DecodeStatus::Ok},
      {"pal8w125.bmp", DecodeStatus::Ok},      {"pal8w126.bmp", DecodeStatus::Ok},
      {"rgb16-565.bmp", DecodeStatus::Compressed}, {"rgb16-565pal.bmp", DecodeStatus::Compressed},
      {"rgb16.bmp", DecodeStatus::BadBitCount}, {"rgb16bfdef.bmp", DecodeStatus::Compressed},
      {"rgb24.bmp", DecodeStatus::Ok},         {"rgb24pal.bmp", DecodeStatus::Ok},
      {"rgb32.bmp", DecodeStatus::BadBitCount}, {"rgb32bf.bmp", DecodeStatus::Compressed},
      {"rgb32bfdef.bmp", DecodeStatus::Compressed},
  };
  const fs::path dir = SuiteDir() / "g";
  ASSERT_TRUE(fs::exists(dir)) << dir;
  std::size_t seen = 0;
  for (const auto& entry : fs::directory_iterator(dir)) seen += entry.path().extension() == ".bmp";
  EXPECT_EQ(seen, std::size(cases)) << "a file of the suite has no expectation here";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::uint8_t> file = ReadAll(dir / c.file);
    ASSERT_FALSE(file.empty());
    DecodeResult d = DecodeBmp(file);
    ASSERT_EQ(d.status, c.status);
    if (!d.ok()) continue;
    // The reference refuses a 24-bit file whose pixel data does not follow the header
    // directly (rgb24pal carries an unused colour table); give it the same file without one.
    std::vector<std::uint8_t> ref_file = file;
    const int offset = file[10] | file[11] << 8;
    if (d.picture.depth == 24 && offset != 54) {
      ref_file.erase(ref_file.begin() + 54, ref_file.begin() + offset);
      ref_file[10] = 54;
      ref_file[11] = 0;
    }
    int w = 0, h = 0, n = 0;
    stbi_uc* ref = stbi_load_from_memory(ref_file.data(), static_cast<int>(ref_file.size()), &w, &h, &n, 3);
    ASSERT_NE(ref, nullptr) << stbi_failure_reason();
    std::vector<std::uint8_t> expect(ref, ref + static_cast<std::size_t>(w * h) * 3);
    stbi_image_free(ref);
    EXPECT_EQ(d.picture.width, w);
    EXPECT_EQ(d.picture.height, h);
    EXPECT_EQ(d.picture.valid, std::int64_t{w} * h);
    EXPECT_TRUE(ToRgb(d.picture) == expect);
    // The 8-bit palette loader gives the same colours through the table it copies.
    if (d.picture.depth == 8 && d.picture.palette_size == 256) {
      DecodeResult d8 = DecodeBmp8(file);
      ASSERT_TRUE(d8.ok());
      EXPECT_EQ(d8.picture.pixels, d.picture.pixels);
      for (std::uint8_t index : d8.picture.pixels) ASSERT_LT(index, d8.picture.palette_size);
      EXPECT_TRUE(ToRgb(d8.picture) == expect);
    }
  }
}

TEST(Bmp, SuiteBadFilesAreRefusedOrReadWithinBounds) {
  struct Case {
    std::string_view file;
    DecodeStatus bitmap, loader8;   // DecodeBmp, DecodeBmp8
  };
  using S = DecodeStatus;
  const Case cases[] = {
      {"badbitcount.bmp", S::BadBitCount, S::BadBitCount}, {"badbitssize.bmp", S::Ok, S::BadBitCount},
      {"baddens1.bmp", S::Ok, S::BadBitCount},              {"baddens2.bmp", S::Ok, S::BadBitCount},
      {"badfilesize.bmp", S::Ok, S::BadBitCount},           {"badheadersize.bmp", S::Ok, S::BadBitCount},
      {"badpalettesize.bmp", S::Ok, S::Ok},                 {"badplanes.bmp", S::Ok, S::BadPlanes},
      {"badrle.bmp", S::Compressed, S::Compressed},         {"badrle4.bmp", S::Compressed, S::BadBitCount},
      {"badrle4bis.bmp", S::Compressed, S::BadBitCount},    {"badrle4ter.bmp", S::Compressed, S::BadBitCount},
      {"badrlebis.bmp", S::Compressed, S::Compressed},      {"badrleter.bmp", S::Compressed, S::Compressed},
      {"badwidth.bmp", S::BadSize, S::BadBitCount},         {"pal8badindex.bmp", S::Ok, S::Ok},
      {"reallybig.bmp", S::BadSize, S::BadBitCount},        {"rgb16-880.bmp", S::Compressed, S::BadBitCount},
      {"rletopdown.bmp", S::Compressed, S::Compressed},     {"shortfile.bmp", S::Ok, S::BadBitCount},
  };
  const fs::path dir = SuiteDir() / "b";
  ASSERT_TRUE(fs::exists(dir)) << dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::uint8_t> file = ReadAll(dir / c.file);
    ASSERT_FALSE(file.empty());
    DecodeResult d = DecodeBmp(file), d8 = DecodeBmp8(file);
    EXPECT_EQ(d.status, c.bitmap);
    EXPECT_EQ(d8.status, c.loader8);
    for (const DecodeResult* r : {&d, &d8}) {
      if (r->ok()) {
        EXPECT_EQ(r->picture.pixels.size(),
                  static_cast<std::size_t>(r->picture.width) * r->picture.height * (r->picture.depth / 8));
      }
    }
  }
}

// Legal but unusual files: whatever the verdict, decoding stays inside its buffers (the
// sanitizer build checks that) and an accepted picture is complete.
TEST(Bmp, SuiteQuestionableFilesLeaveTheDecoderSound) {
  const fs::path dir = SuiteDir() / "q";
  ASSERT_TRUE(fs::exists(dir)) << dir;
  int accepted = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::vector<std::uint8_t> file = ReadAll(entry.path());
    for (const DecodeResult& r : {DecodeBmp(file), DecodeBmp8(file)}) {
      if (!r.ok()) continue;
      ++accepted;
      EXPECT_EQ(r.picture.pixels.size(),
                static_cast<std::size_t>(r.picture.width) * r.picture.height * (r.picture.depth / 8));
    }
    // Cut at every length around the headers: never a read past the end.
    for (std::size_t cut : {std::size_t{1}, std::size_t{15}, std::size_t{30}, std::size_t{60}, file.size() / 2}) {
      std::vector<std::uint8_t> part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(cut, file.size())));
      (void)DecodeBmp(part);
      (void)DecodeBmp8(part);
    }
  }
  EXPECT_GT(accepted, 0);
}

TEST(Bmp, PaletteLoaderKeepsTheTableAsStored) {
  // 2 x 1 8-bit file with 3 table entries (reserved bytes non-zero) before the bits.
  std::vector<std::uint8_t> f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40 + 12, 0, 0, 0,
                                 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0};
  f.resize(14 + 40, 0);
  f.insert(f.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  f.insert(f.end(), {2, 1, 0, 0});
  DecodeResult d = DecodeBmp8(f);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.picture.palette_size, 3);
  EXPECT_EQ(d.picture.palette[7], 8);   // reserved byte of entry 1 kept
  EXPECT_FALSE(d.picture.stored[3]);
  EXPECT_EQ(d.picture.pixels, (std::vector<std::uint8_t>{2, 1}));
}

TEST(Bmp, EmptyBitmapsDecodeToNothing) {
  // A width of 0 with rows left the row copy writing to a picture without memory.
  for (std::uint8_t bits : {1, 8, 24}) {
    std::vector<std::uint8_t> f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
                                   40, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 1, 0, bits, 0};
    f.resize(54, 0);
    f.resize(80, 0x55);
    DecodeResult d = DecodeBmp(f);
    ASSERT_TRUE(d.ok()) << int{bits};
    EXPECT_TRUE(d.picture.pixels.empty());
    EXPECT_EQ(d.picture.valid, 0);
  }
}

std::vector<std::uint8_t> Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

std::vector<std::uint8_t> SavedHeader(std::uint32_t size, std::uint32_t offset, std::uint32_t w,
                                      std::uint32_t h, std::uint8_t bits) {
  std::vector<std::uint8_t> v = {'B', 'M'};
  for (auto part : {Le32(size), Le32(0), Le32(offset), Le32(40), Le32(w), Le32(h)}) v.insert(v.end(), part.begin(), part.end());
  v.insert(v.end(), {1, 0, bits, 0});
  v.resize(v.size() + 24, 0);
  return v;
}

TEST(Bmp, SavedPicturesAreByteExact) {
  // 8-bit picture 5 x 3 (rows 8 bytes apart), pixel value = 10 * y + x.
  std::vector<std::uint8_t> px8(8 * 3, 0xEE);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) px8[y * 8 + x] = static_cast<std::uint8_t>(10 * y + x);
  std::uint8_t palette[1024];
  for (int i = 0; i < 1024; ++i) palette[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 0x77 : i / 4 + i % 4);
  // 24-bit picture 3 x 2 (rows 24 bytes apart), bytes numbered.
  std::vector<std::uint8_t> px24(24 * 2, 0xEE);
  for (int y = 0; y < 2; ++y)
    for (int k = 0; k < 9; ++k) px24[y * 24 + k] = static_cast<std::uint8_t>(100 * y + k);

  std::vector<std::uint8_t> table;
  for (int i = 0; i < 256; ++i) table.insert(table.end(), {palette[i * 4], palette[i * 4 + 1], palette[i * 4 + 2], 0});
  auto cat = [](std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> v;
    for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  struct Case {
    std::string_view name;
    PixelSource src;
    std::int32_t x, y, w, h;
    std::vector<std::uint8_t> expect;
  };
  const PixelSource s8{px8.data(), 5, 3, 8, 8}, s24{px24.data(), 3, 2, 24, 24};
  const Case cases[] = {
      {"8-bit rectangle", s8, 1, 0, 3, 2,
       cat({SavedHeader(4 * 2 + 1080, 1078, 3, 2, 8), table, {11, 12, 13, 0}, {1, 2, 3, 0}, {0, 0}})},
      {"8-bit row of exactly 4", s8, 0, 2, 4, 1,
       cat({SavedHeader(4 + 1080, 1078, 4, 1, 8), table, {20, 21, 22, 23}, {0, 0}})},
      {"24-bit rectangle", s24, 1, 0, 2, 2,
       cat({SavedHeader(8 * 2 + 56, 54, 2, 2, 24), {103, 104, 105, 106, 107, 108, 0, 0},
            {3, 4, 5, 6, 7, 8, 0, 0}, {0, 0}})},
      {"partly outside the picture", s8, -1, 2, 2, 2,
       cat({SavedHeader(4 * 2 + 1080, 1078, 2, 2, 8), table, {0, 0, 0, 0}, {0, 20, 0, 0}, {0, 0}})},
      {"empty", s24, 0, 0, 0, 5, cat({SavedHeader(56, 54, 0, 5, 24), {0, 0}})},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> got = EncodeSaveBmp(c.src, c.x, c.y, c.w, c.h, palette);
    EXPECT_EQ(got, c.expect) << c.name;
    // What we write, we read back.
    DecodeResult d = DecodeBmp(got);
    ASSERT_TRUE(d.ok()) << c.name;
    EXPECT_EQ(d.picture.width, c.w) << c.name;
  }
}

}  // namespace
}  // namespace graphics
