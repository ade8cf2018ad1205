#include "graphics/plugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace graphics {
namespace {

namespace fs = std::filesystem;

// The sample plug-in built beside the tests, in a folder with a file that only looks like one.
class Plugins : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: ctest runs the tests of a fixture side by side.
    dir_ = fs::path(KOBAL_BUILD_DIR) / "plugin_test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "folder.spi");
    fs::copy_file(fs::path(KOBAL_BUILD_DIR) / "spi" / "ppm.spi", dir_ / "PPM.SPI");
    std::ofstream(dir_ / "broken.spi") << "not a module";
  }
  void TearDown() override {
    UnloadSpiPlugins();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(Plugins, OnlyLoadableModulesWithTheEntryPointsAreKept) {
  EXPECT_EQ(LoadSpiPluginsFrom(dir_.string()), 1);
  EXPECT_EQ(SpiFilesFound(), 2);  // the folder does not count, the broken file does
  EXPECT_EQ(SpiPluginsLoaded(), 1);
  UnloadSpiPlugins();
  EXPECT_EQ(SpiPluginsLoaded(), 0);
}

TEST_F(Plugins, TheFirstPluginThatTakesAFileDecodesIt) {
  ASSERT_EQ(LoadSpiPluginsFrom(dir_.string()), 1);
  // A 2 x 2 colour picture: red, green / blue, white.
  std::string ppm = "P6\n# comment\n2 2\n255\n";
  const unsigned char rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  ppm.append(reinterpret_cast<const char*>(rgb), sizeof rgb);
  DecodeResult d;
  Bytes bytes(reinterpret_cast<const std::uint8_t*>(ppm.data()), ppm.size());
  ASSERT_EQ(DecodeWithPlugin("cg\\a.ppm", bytes, d), PluginDecode::Decoded);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.picture.width, 2);
  EXPECT_EQ(d.picture.height, 2);
  EXPECT_EQ(d.picture.depth, 24);
  EXPECT_EQ(d.picture.pixels,
            (std::vector<std::uint8_t>{0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}));

  const std::uint8_t other[] = {'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_EQ(DecodeWithPlugin("a.gif", other, d), PluginDecode::NoPlugin);
  const std::string cut = "P6 4 4 255\n";   // taken by its header, then too short to decode
  EXPECT_EQ(DecodeWithPlugin("a.ppm", Bytes(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size()), d),
            PluginDecode::Failed);
  EXPECT_EQ(DecodeWithPlugin("empty", Bytes(), d), PluginDecode::NoPlugin);
}

}  // namespace
}  // namespace graphics
