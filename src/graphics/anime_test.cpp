// Animation programs tick by tick under the headless clock, the shared drawing codes against
// the commands they stand for, icons, and the messages of bad slots and indices.
#include "graphics/anime.h"

#include <cstring>

#include "graphics/graphics_fixture.h"
#include "graphics/sprite.h"

namespace graphics {
namespace {

using testing::GraphicsEngine;
using testing::Opcode;
using testing::R;
using testing::V;

// An instruction whose operands are the constant values given.
void Op(test::ImageBuilder& b, std::uint16_t opcode, const std::vector<std::int32_t>& values, test::Bytes head = {}) {
  test::Bytes operands = std::move(head);
  for (std::int32_t v : values) {
    const test::Bytes e = V(v);
    operands.insert(operands.end(), e.begin(), e.end());
  }
  b.Op(opcode, {operands});
}

// Sets slot `slot`'s program and mask, starts it and waits `ms` in the script.
test::Bytes Animation(int slot, const std::vector<std::int32_t>& program, const std::vector<std::int32_t>& flags,
                      std::int32_t ms = 100000) {
  test::ImageBuilder b;
  std::vector<std::int32_t> data = {slot, 0};
  data.insert(data.end(), program.begin(), program.end());
  Op(b, Opcode("_set_anime_data"), data);
  std::vector<std::int32_t> mask = {slot};
  mask.insert(mask.end(), flags.begin(), flags.end());
  Op(b, Opcode("_set_anime_value"), mask);
  Op(b, Opcode("_anime"), {slot, 1, 0, 0});
  Op(b, Opcode("_anime_on"), {});
  Op(b, Opcode("_wait"), {ms});
  testing::End(b);
  return b.bytes();
}

const std::vector<std::int32_t> kEveryTick(12, 1);

// The fill code -10 (no present) of colour c at pixel (x, 0) of the screen.
std::vector<std::int32_t> Fill(std::int32_t c, std::int32_t x = 0) { return {-10, 0, c, 0, x, 0, 1, 1}; }

TEST(AnimeTest, ProgramsAdvanceOnTheirTicksAndWait) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> program;
    std::vector<std::int32_t> flags;
    std::string pixels;  // pixel (0, 0) after each of the first ticks, as digits
  };
  std::vector<std::int32_t> alternate = Fill(1);
  for (std::int32_t v : {-2, 1}) alternate.push_back(v);
  for (std::int32_t v : Fill(2)) alternate.push_back(v);
  for (std::int32_t v : {-2, 1, -3, 0}) alternate.push_back(v);
  std::vector<std::int32_t> every_fourth = Fill(7);
  for (std::int32_t v : {-2, 3}) every_fourth.push_back(v);
  for (std::int32_t v : Fill(8)) every_fourth.push_back(v);
  for (std::int32_t v : {-2, 3, -3, 0}) every_fourth.push_back(v);
  std::vector<std::int32_t> ends = Fill(4);
  ends.push_back(-1);
  std::vector<std::int32_t> once_in_twelve = Fill(5);
  for (std::int32_t v : {-2, 0, -10, 0, 0, 0, 0, 0, 1, 1, -2, 0, -3, 0}) once_in_twelve.push_back(v);
  std::vector<std::int32_t> first_flag(12, 0);
  first_flag[0] = 1;
  const Case cases[] = {
      // Tick 1 runs the script up to its wait (the animation starts in the next tick).
      {"fill, wait 1, fill, wait 1, again", alternate, kEveryTick, "0112211221"},
      {"a draw and a wait of 3: every fourth tick", every_fourth, kEveryTick, "0777788887"},
      {"an end code stops the slot", ends, kEveryTick, "0444444444"},
      // The first flag is bit 11: the phase counts 10, 9, ... 0 from the reset, then 11.
      {"only the first flag: one tick in twelve", once_in_twelve, first_flag, "0000000000055555555555500"},
  };
  for (const Case& c : cases) {
    GraphicsEngine engine;
    engine.Run(Animation(0, c.program, c.flags), 1);
    std::string seen = std::to_string(Window(0).picture.At(0, 0)[0]);
    for (std::size_t t = 1; t < c.pixels.size(); ++t) {
      engine.Continue(1);
      seen += std::to_string(Window(0).picture.At(0, 0)[0]);
    }
    EXPECT_EQ(seen, c.pixels) << c.name;
  }
}

TEST(AnimeTest, ASlotThatNeverYieldsIsCutAtItsBudgetAndTheLimitSelectsSlots) {
  GraphicsEngine engine;
  test::ImageBuilder b;
  Op(b, Opcode("_set_anime_data"), {0, 0, -3, 0});  // jumps to itself for ever
  Op(b, Opcode("_set_anime_value"), {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  Op(b, Opcode("_anime"), {0, 1, 0, 0});
  std::vector<std::int32_t> fill = {1, 0};
  for (std::int32_t v : Fill(6, 3)) fill.push_back(v);
  fill.push_back(-1);
  Op(b, Opcode("_set_anime_data"), fill);
  Op(b, Opcode("_set_anime_value"), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  Op(b, Opcode("_anime"), {1, 1, 0, 0});
  Op(b, Opcode("_set_anime_max"), {1});  // slot 1 does not run
  Op(b, Opcode("_anime_on"), {});
  Op(b, Opcode("_wait"), {200});
  Op(b, Opcode("_set_anime_max"), {32});
  Op(b, Opcode("_wait"), {200});
  testing::End(b);
  engine.Run(b.bytes(), 4);
  EXPECT_EQ(Window(0).picture.At(3, 0)[0], 0);
  EXPECT_EQ(AnimeSlot(0).running, 1);
  engine.Continue(10);
  EXPECT_EQ(Window(0).picture.At(3, 0)[0], 6);
  EXPECT_TRUE(base::StopRequested());
}

TEST(AnimeTest, CopyLibraryCodesDrawAsTheirMembers) {
  // -35 is member 22 (mask blend, shown) on the program's operands; the same through 0x0D1.
  const std::vector<std::int32_t> operands = {1, 0, 0, 2, 1, 1, 3, 0, 0, 4, 3, 5, 0, 0};
  auto run = [&](bool as_program) {
    GraphicsEngine engine;
    for (int n = 1; n <= 5; ++n) {
      GraphicWindow& r = Window(n);
      EXPECT_TRUE(OpenWindow(r, 0, 0, 0, 0, 8, 8, 0, 0));
      EXPECT_TRUE(CreatePicture(r, 24));
      testing::FillPattern(r, static_cast<std::uint32_t>(n));
    }
    if (as_program) {
      std::vector<std::int32_t> program = {-35};
      program.insert(program.end(), operands.begin(), operands.end());
      // The pixel swap takes 11 entries though it reads 8: the fill after it still runs.
      for (std::int32_t v : {-52, 1, 0, 0, 2, 2, 2, 0, 0, 77, 77}) program.push_back(v);
      for (std::int32_t v : {-11, 0, 0x00030201, 5, 7, 7, 1, 1, -1}) program.push_back(v);
      engine.Run(Animation(0, program, kEveryTick), 3);
    } else {
      test::ImageBuilder b;
      Op(b, 0x0D1, operands, test::Dword(22));
      Op(b, 0x0D1, {1, 0, 0, 2, 2, 2, 0, 0}, test::Dword(47));
      Op(b, Opcode("_cls_rgb"), {0, 0x00030201, 5, 7, 7, 1, 1});
      testing::End(b);
      engine.Run(b.bytes());
    }
    std::vector<std::uint8_t> pictures;
    for (int n = 1; n <= 5; ++n) pictures.insert(pictures.end(), Window(n).picture.pixels.begin(), Window(n).picture.pixels.end());
    return pictures;
  };
  const std::vector<std::uint8_t> by_command = run(false);
  EXPECT_EQ(run(true), by_command);
  EXPECT_EQ(by_command[4 * 8 * 8 * 3 + (7 * 8 + 7) * 3], 0x03);  // the fill landed: blue is bits 16-23
}

TEST(AnimeTest, IconsAndBadOperandsGetTheirMessages) {
  GraphicsEngine engine;
  ResetStores();
  test::ImageBuilder b;
  Op(b, 0x0E0, {80}, test::Byte(1));                          // IconAlloc: 20 values
  Op(b, 0x0E0, {0, -10, 0, 8, 0, 1, 0, 1, 1}, test::Byte(2));  // a fill at (1, 0)
  b.Op(0x0E0, {test::Byte(3), R(30), V(-10), V(0), V(9), V(0), V(2), V(0), V(1), V(1)});
  b.Op(0x0E0, {test::Byte(3), R(30), V(-1)});
  Op(b, 0x0E0, {41}, test::Byte(18));
  b.Op(0x0E0, {test::Byte(19), R(31)});
  Op(b, 0x0E0, {20, 1}, test::Byte(2));                       // index 20: past the store
  testing::End(b);
  script::SetVar(30, 8);
  engine.Run(b.bytes());
  EXPECT_EQ(script::GetVar(30), 17);  // 8 + 8 + 1: the second list went behind the first
  EXPECT_EQ(script::GetVar(31), 41);
  EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{"_set_icon_data 番号が高すぎますす (_set_icon_data) (TEST.SO4)"});
  DrawIcon(8);  // the second list: one fill, then the end
  EXPECT_EQ(Window(0).picture.At(2, 0)[0], 9);
  EXPECT_EQ(Window(0).picture.At(1, 0)[0], 0);
  DrawIcon(0);  // the first runs on into the second
  EXPECT_EQ(Window(0).picture.At(1, 0)[0], 8);

  struct Case {
    std::uint16_t opcode;
    std::vector<std::int32_t> operands;
    const char* message;
  };
  const Case cases[] = {
      {Opcode("_anime"), {32, 1, 0, 0}, "anime 番号が高すぎますす (_anime)"},
      {Opcode("_set_anime_value"), {-1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "anime 番号が高すぎますす (_set_anime_value)"},
      {Opcode("_set_anime_data"), {40, 0, 1}, "anime 番号が高すぎますす (_set_anime_data)"},
      {Opcode("_set_anime_data"), {0, 2048, 1}, "anime data が多すぎます (_set_anime_dataa)"},
      {Opcode("_set_anime_max"), {0}, "anime 番号が高すぎますす (_set_anime_max)"},
  };
  for (const Case& c : cases) {
    GraphicsEngine e;
    test::ImageBuilder s;
    Op(s, c.opcode, c.operands);
    testing::End(s);
    e.Run(s.bytes());
    EXPECT_EQ(e.BoxTexts(), std::vector<std::string>{std::string(c.message) + " (TEST.SO4)"}) << c.message;
    EXPECT_TRUE(base::StopRequested());
  }
}

}  // namespace
}  // namespace graphics
