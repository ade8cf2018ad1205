#include "graphics/palette.h"

#include <climits>

#include "graphics/commands.h"
#include "graphics/graphics_fixture.h"

namespace graphics {
namespace {

using testing::GraphicsEngine;
using testing::Opcode;
using testing::R;
using testing::V;

const std::uint8_t* Entry(const std::uint8_t* table, int i) { return table + 4 * i; }

TEST(PaletteTest, FadeFormulaEnds) {
  struct Case {
    int s, t, k, shown;
  };
  const Case cases[] = {{200, 0, 0, 200}, {200, 0, 255, 0}, {0, 255, 255, 254}, {0, 255, 44, 43}, {100, 255, 128, 177}};
  for (const Case& c : cases) EXPECT_EQ(FadeChannel(c.s, c.t, c.k), c.shown) << c.s << " " << c.t << " " << c.k;
}

TEST(PaletteTest, StaticEntriesAreTheSystemColoursAndNeverFade) {
  GraphicsEngine engine;
  EXPECT_EQ(PaletteEntryRgb(7), 0xC0C0C0u);
  EXPECT_EQ(PaletteEntryRgb(9), 0xF0CAA6u);   // sky blue, stored 0x00BBGGRR
  EXPECT_EQ(PaletteEntryRgb(246), 0xF0FBFFu); // cream
  EXPECT_EQ(PaletteEntryRgb(249), 0x0000FFu); // red
  EXPECT_EQ(PaletteEntryRgb(255), 0xFFFFFFu);
  EXPECT_FALSE(FadeAble(5));
  EXPECT_TRUE(FadeAble(10));
  EXPECT_FALSE(FadeAble(246));
  EXPECT_EQ(LogicalPalette()[4 * 100 + 3], 1);  // reserved flag of the fade-able range
  EXPECT_EQ(LogicalPalette()[4 * 5 + 3], 0);
  test::ImageBuilder b;
  b.Op(Opcode("_set_fade_level"), {V(0)});
  b.Op(Opcode("_set_palette"), {V(5), V(10), V(20), V(30)});
  b.Op(Opcode("_set_palette"), {V(50), V(10), V(20), V(30)});
  b.Op(Opcode("_get_palette"), {R(1), R(2), R(3), V(50)});
  testing::End(b);
  engine.Run(b.bytes());
  EXPECT_EQ(Entry(ShownPalette(), 5)[2], 10);  // red of a static entry: unchanged at level 0
  EXPECT_EQ(Entry(ShownPalette(), 50)[2], 0);  // a fade-able entry: black at level 0
  EXPECT_EQ(script::GetVar(1), 10);            // the script colour is still there
  EXPECT_EQ(script::GetVar(2), 20);
  EXPECT_EQ(script::GetVar(3), 30);
}

// A level far outside 0-511 (set directly, or reached by a fade) overflowed the fade
// arithmetic; it is taken as 0 or 511.
TEST(PaletteTest, LevelsOutsideTheirRangeAreTakenAsTheNearestEnd) {
  struct Case {
    std::int32_t level;
    std::uint8_t shown;  // blue of entry 40 (script colour 0x80, low colour black, high white)
  };
  const Case cases[] = {{INT32_MIN, 0}, {-1, 0}, {0, 0}, {511, FadeChannel(0x80, 255, 255)},
                        {INT32_MAX, FadeChannel(0x80, 255, 255)}};
  for (const Case& c : cases) {
    GraphicsEngine engine;
    test::ImageBuilder b;
    b.Op(Opcode("_set_fade_level"), {V(c.level)});
    b.Op(Opcode("_set_palette_rgb"), {V(40), V(0x00800000)});
    b.Op(Opcode("_set_palette_block"), {V(41), V(40), V(1)});
    testing::End(b);
    script::SetVar(kVarFadeLowColour, 0);
    script::SetVar(kVarFadeHighColour, 0x00FFFFFF);
    script::SetVar(kVarFadeTarget, c.level);
    script::SetVar(40, 0x00800000);
    engine.Run(b.bytes());
    EXPECT_EQ(Entry(ShownPalette(), 40)[0], c.shown) << c.level;
    EXPECT_EQ(Entry(ShownPalette(), 41)[0], c.shown) << c.level;
  }
}

TEST(PaletteTest, HighLevelsLightenTowardsTheSecondColour) {
  GraphicsEngine engine;
  test::ImageBuilder b;
  b.Op(Opcode("_set_palette_rgb"), {V(40), V(0x00000000)});
  b.Op(Opcode("_set_palette_rgb"), {V(41), V(0x00804020)});
  testing::End(b);
  script::SetVar(kVarFadeHighColour, 0x00FFFFFF);
  script::SetVar(kVarFadeLevel, 300);
  script::SetVar(kVarFadeTarget, 300);
  engine.Run(b.bytes());
  EXPECT_EQ(Entry(ShownPalette(), 40)[0], 43);  // about 44/255 of the way to white
  EXPECT_EQ(Entry(ShownPalette(), 41)[2], FadeChannel(0x20, 255, 44));
  EXPECT_EQ(Entry(ShownPalette(), 41)[0], FadeChannel(0x80, 255, 44));
}

TEST(PaletteTest, APaletteRunAppliesOnceAtItsLastCommand) {
  GraphicsEngine engine;
  // The screen shows index 30 everywhere.
  FillRect(0, 30, false, Window(0), 0, 0, testing::kScreenW, testing::kScreenH, true);
  test::ImageBuilder b;
  b.Op(Opcode("_set_palette_rgb"), {V(30), V(0x000000FF)});
  const std::uint32_t second = b.Here();
  b.Op(Opcode("_set_palette_rgb"), {V(30), V(0x0000FF00)});
  b.Op(Opcode("_set_palette_rgb_noapply"), {V(30), V(0x00FF0000)});
  testing::End(b);
  script::ScriptImage image = script::MakeImage(b.bytes().data(), b.bytes().size());
  script::SetLevelImage(0, std::move(image));
  script::SetCurrentLevel(0);
  script::SetIp(0);
  // The first command is followed by another palette command: nothing is shown yet.
  script::RunInstruction(&cmd::_set_palette_rgb);
  EXPECT_EQ(script::Ip(), second);
  EXPECT_EQ(engine.FramePixel(0, 1, 1), 0u);
  script::RunInstruction(&cmd::_set_palette_rgb);
  EXPECT_EQ(engine.FramePixel(0, 1, 1), 0x00FF00u);  // blue, green, red of 0x0000FF00
  script::RunInstruction(&cmd::_set_palette_rgb_noapply);
  EXPECT_EQ(engine.FramePixel(0, 1, 1), 0x00FF00u);  // set without applying
  EXPECT_EQ(PaletteEntryRgb(30), 0x00FF0000u);
}

TEST(PaletteTest, FadesMoveEveryTickAndWaitFadeWaitsForThem) {
  GraphicsEngine engine;
  FillRect(0, 30, false, Window(0), 0, 0, testing::kScreenW, testing::kScreenH, true);
  test::ImageBuilder b;
  b.Op(Opcode("_set_palette_rgb"), {V(30), V(0x00FFFFFF)});
  b.Op(Opcode("_set_fade_level"), {V(0)});
  b.Op(Opcode("_palette_apply"));
  b.Op(Opcode("_wait_fade"));
  b.Op(Opcode("_get_palette_rgb"), {R(5), V(30)});
  testing::End(b);
  script::SetVar(kVarFadeLowColour, 0);
  script::SetVar(kVarFadeTarget, 256);
  script::SetVar(kVarFadeStep, 100);
  const int ticks = engine.Run(b.bytes(), 20);
  // Levels 0 -> 100 -> 200 -> 256, one step a tick; the wait then lets the script on.
  EXPECT_EQ(script::GetVar(kVarFadeLevel), 256);
  EXPECT_GE(ticks, 3);
  EXPECT_LE(ticks, 5);
  EXPECT_EQ(engine.FramePixel(0, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(script::GetVar(5), 0x00FFFFFF);
}

TEST(PaletteTest, WaitFadeWithoutAStepReturnsAtOnce) {
  GraphicsEngine engine;
  test::ImageBuilder b;
  b.Op(Opcode("_wait_fade"));
  b.Op(Opcode("_wait_fade"));
  testing::End(b);
  script::SetVar(kVarFadeTarget, 0);
  script::SetVar(kVarFadeStep, 0);
  // Each _wait_fade yields once after it is done.
  EXPECT_LE(engine.Run(b.bytes(), 10), 3);
  EXPECT_TRUE(base::StopRequested());
}

TEST(PaletteTest, BlocksAndFlagsGoThroughVariables) {
  GraphicsEngine engine;
  test::ImageBuilder b;
  b.Op(Opcode("_set_palette_block"), {V(250), V(100), V(10)});  // entries past 255 are not there
  b.Op(Opcode("_get_palette_block"), {V(200), V(250), V(6)});
  b.Op(Opcode("_set_palette_flag"), {V(12), V(0)});
  b.Op(Opcode("_get_palette_flag"), {R(300), V(12)});
  b.Op(Opcode("_get_palette_flag"), {R(301), V(13)});
  testing::End(b);
  for (int k = 0; k < 10; ++k) script::SetVar(100 + k, 0x010203 * (k + 1));
  script::SetVar(206, -1);
  engine.Run(b.bytes());
  for (int k = 0; k < 6; ++k) EXPECT_EQ(script::GetVar(200 + k), 0x010203 * (k + 1));
  EXPECT_EQ(script::GetVar(206), -1);
  EXPECT_EQ(script::GetVar(300), 0);
  EXPECT_EQ(script::GetVar(301), 1);
}

TEST(PaletteTest, PaletteWindowShowsTheGridAndToggles) {
  GraphicsEngine engine;
  ASSERT_TRUE(TogglePaletteWindow());
  EXPECT_TRUE(PaletteWindowOpen());
  EXPECT_EQ(Window(kPaletteWindow).picture.At(15, 25)[0], 16 * 2 + 1);
  EXPECT_EQ(engine.FramePixel(kPaletteWindow, 155, 155), 0xFFFFFFu);  // entry 255
  ASSERT_TRUE(TogglePaletteWindow());
  EXPECT_FALSE(PaletteWindowOpen());
}

}  // namespace
}  // namespace graphics
