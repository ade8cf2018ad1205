// The picture tool end to end: BMP pictures in, the engine's formats out, read back with the
// engine's own decoders.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "graphics/bmp.h"
#include "graphics/decode.h"

namespace graphics {
namespace {

namespace fs = std::filesystem;

const fs::path kTool = fs::path(KOBAL_BUILD_DIR) / "kobal-pic";

int RunTool(const std::string& args) {
  std::string command = kTool.string() + " " + args + " 2>/dev/null";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class PicTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: ctest runs the tests of a fixture side by side.
    dir_ = fs::path(KOBAL_BUILD_DIR) / "pic_tool_test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // 8-bit: 16 x 6, 12 colours whose components the 16-colour format holds.
    px8_.assign(16 * 6, 0);
    for (int i = 0; i < 16 * 6; ++i) px8_[i] = static_cast<std::uint8_t>((i / 3 + i % 7) % 12);
    for (int i = 0; i < 12; ++i) {
      palette_[i * 4 + 0] = static_cast<std::uint8_t>(i * 17);
      palette_[i * 4 + 1] = static_cast<std::uint8_t>((11 - i) * 17);
      palette_[i * 4 + 2] = static_cast<std::uint8_t>((i % 3) * 85);
    }
    WriteAll(dir_ / "in8.bmp", EncodeSaveBmp({px8_.data(), 16, 6, 16, 8}, 0, 0, 16, 6, palette_));
    // 24-bit: 10 x 7 with many colours.
    px24_.resize(10 * 7 * 3);
    for (std::size_t i = 0; i < px24_.size(); ++i) px24_[i] = static_cast<std::uint8_t>(i * 37 + i / 5);
    WriteAll(dir_ / "in24.bmp", EncodeSaveBmp({px24_.data(), 10, 7, 30, 24}, 0, 0, 10, 7, nullptr));
    // 8-bit, 10 wide: fine for 256 colours, not for the 16-colour format's 8-pixel units.
    WriteAll(dir_ / "in8w10.bmp", EncodeSaveBmp({px8_.data(), 10, 6, 16, 8}, 0, 0, 10, 6, palette_));
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
  std::vector<std::uint8_t> px8_, px24_;
  std::uint8_t palette_[1024] = {};
};

TEST_F(PicTool, EncodedFilesDecodeToTheInput) {
  struct Case {
    std::string_view name;
    std::string args;     // after "encode"
    DecodeResult (*decode)(Bytes, std::int64_t);
    bool colour;          // compare against the 24-bit input
  };
  const Case cases[] = {
      {"pic256", "pic256 --x 3 --y 4 --key 7", &DecodePic256, false},
      {"pic16", "pic16 --x 8 --nibbles --mask", &DecodePic16, false},
      {"pt1 type 0", "pt1 --type 0 --key 0x102030", &DecodePt1, true},
      {"pt1 type 2", "pt1 --type 2", &DecodePt1, true},
      {"pt1 from a palettized input", "pt1 --type 2", &DecodePt1, false},
  };
  for (const Case& c : cases) {
    const bool from8 = !c.colour;
    ASSERT_EQ(RunTool("encode " + c.args + " " + P(from8 ? "in8.bmp" : "in24.bmp") + " " + P("out")), 0) << c.name;
    DecodeResult d = c.decode(ReadAll(dir_ / "out"), kMaxPicturePixels);
    ASSERT_TRUE(d.ok()) << c.name;
    if (d.picture.depth == 8) {
      EXPECT_EQ(d.picture.pixels, px8_) << c.name;
      for (int i = 0; i < 12; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(d.picture.palette[i * 4 + k], palette_[i * 4 + k]) << c.name;
    } else if (c.colour) {
      EXPECT_EQ(d.picture.pixels, px24_) << c.name;
    } else {
      for (std::size_t i = 0; i < px8_.size(); ++i)
        ASSERT_EQ(0, std::memcmp(&d.picture.pixels[i * 3], &palette_[px8_[i] * 4u], 3)) << c.name << " pixel " << i;
    }
  }
  ASSERT_EQ(RunTool("encode pic256 --x 3 --y 4 --key 7 " + P("in8.bmp") + " " + P("out")), 0);
  DecodeResult k = DecodePic256(ReadAll(dir_ / "out"));
  EXPECT_EQ(k.picture.key, 7u);
  EXPECT_EQ(k.picture.x, 3);
  EXPECT_EQ(k.picture.y, 4);
}

// A key colour is written #RRGGBB or as scripts write colours, 0x00BBGGRR; the .pt1 field
// holds it blue in the low byte.
TEST_F(PicTool, KeyColoursHaveOneMeaningInBothSpellings) {
  for (const char* key : {"'#C08040'", "0x4080C0", "4227264"}) {
    ASSERT_EQ(RunTool("encode pt1 --key " + std::string(key) + " " + P("in24.bmp") + " " + P("out")), 0) << key;
    const DecodeResult d = DecodePt1(ReadAll(dir_ / "out"), kMaxPicturePixels);
    ASSERT_TRUE(d.ok()) << key;
    EXPECT_EQ(d.picture.key, 0xC08040u) << key;  // red C0, green 80, blue 40
  }
  for (const char* key : {"'#C0804'", "'#C0804G'", "0x1000000", "-1"}) {
    EXPECT_EQ(RunTool("encode pt1 --key " + std::string(key) + " " + P("in24.bmp") + " " + P("out")), 2) << key;
  }
}

TEST_F(PicTool, OffGridPic16ColoursNameTheOptionThatRoundsThem) {
  std::uint8_t palette[1024] = {};
  palette[0] = 0x10;  // blue 0x10 lies between the levels 0x00 and 0x11
  WriteAll(dir_ / "off.bmp", EncodeSaveBmp({px8_.data(), 16, 6, 16, 8}, 0, 0, 16, 6, palette));
  const std::string command = kTool.string() + " encode pic16 " + P("off.bmp") + " " + P("o") + " 2>&1";
  std::FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  EXPECT_NE(pclose(out), 0);
  EXPECT_NE(text.find("palette colour 0 (#000010)"), std::string::npos) << text;
  EXPECT_NE(text.find("--round-palette"), std::string::npos) << text;
  EXPECT_EQ(RunTool("encode pic16 --round-palette " + P("off.bmp") + " " + P("o")), 0);
}

TEST_F(PicTool, ExitStatusSaysWhatWentWrong) {
  struct Case {
    std::string_view name;
    std::string args;
    int status;
  };
  ASSERT_EQ(RunTool("encode pic256 " + P("in8w10.bmp") + " " + P("p.pic")), 0);
  const Case cases[] = {
      {"help", "--help", 0},
      {"no command", "", 2},
      {"unknown format", "encode gif " + P("in8.bmp") + " " + P("o"), 2},
      {"unknown option", "encode pt1 --fast " + P("in8.bmp") + " " + P("o"), 2},
      {"bad type", "encode pt1 --type 3 " + P("in8.bmp") + " " + P("o"), 2},
      {"missing output", "encode pt1 " + P("in8.bmp"), 2},
      {"missing input", "encode pt1 " + P("nothing.bmp") + " " + P("o"), 1},
      {"not a picture", "encode pt1 " + kTool.string() + " " + P("o"), 1},
      {"too many colours for 16", "encode pic16 " + P("in24.bmp") + " " + P("o"), 1},
      {"width not a multiple of 8", "encode pic16 " + P("in8w10.bmp") + " " + P("o"), 1},
      {"colour into grey", "encode pt1 --type 1 " + P("in24.bmp") + " " + P("o"), 1},
      {"packed decode needs a format", "decode " + P("p.pic") + " " + P("o.png"), 2},
      {"decode", "decode --format pic256 " + P("p.pic") + " " + P("o.png"), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RunTool(c.args), c.status) << c.name;
}

}  // namespace
}  // namespace graphics
