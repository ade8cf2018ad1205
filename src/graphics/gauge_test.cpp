// The gauge: its scale, its glide, its animations and one drawing against the skin layout.
#include "graphics/gauge.h"

#include "graphics/graphics_fixture.h"

namespace graphics {
namespace {

std::vector<std::uint8_t> Copy(const Picture& p) { return {p.pixels.begin(), p.pixels.end()}; }

using testing::GraphicsEngine;
using testing::R;
using testing::V;

test::Bytes Sub(std::uint8_t n) { return test::Byte(n); }

TEST(GaugeTest, ValuesScaleToPixelsAndGlideTowardsTheirTargets) {
  EXPECT_EQ(GaugeScale(1000), 413);
  EXPECT_EQ(GaugeUnscale(413), 1000);
  EXPECT_EQ(GaugeScale(500), 206);
  EXPECT_EQ(GaugeUnscale(206), 498);
  // From 0 to 413: 6 a draw while 48 or more remain, then 5, 4, 3 and 2, ending exactly.
  std::vector<int> steps;
  for (std::int32_t shown = 0; shown != 413;) {
    const std::int32_t next = GaugeEase(shown, 413);
    steps.push_back(next - shown);
    shown = next;
  }
  std::vector<int> expected(61, 6);  // 0 .. 366, then 47 to go
  for (int s : {5, 5, 4, 4, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}) expected.push_back(s);
  expected.push_back(1);  // a step of 2 would pass the target: it stops there
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(GaugeEase(100, 40), 94);
}

TEST(GaugeTest, CommandsSetQueryAndAnimate) {
  GraphicsEngine engine;
  GaugeInit();
  ASSERT_TRUE(OpenWindow(Window(10), 0, 0, 0, 0, 800, 60, 0, 0));
  ASSERT_TRUE(CreatePicture(Window(10), 24));
  test::ImageBuilder b;
  b.Op(0x301, {Sub(4), V(10)});
  b.Op(0x301, {Sub(0), V(0)});
  b.Op(0x301, {Sub(15), V(1000)});
  b.Op(0x301, {Sub(20), R(20)});
  b.Op(0x301, {Sub(15), V(500)});
  b.Op(0x301, {Sub(18), R(21)});
  b.Op(0x301, {Sub(20), R(22)});
  b.Op(0x301, {Sub(12), V(1)});   // badge at 9 (the clamp)
  b.Op(0x301, {Sub(6), V(-50)});  // cursor clamped to 9
  b.Op(0x301, {Sub(8), R(23)});
  b.Op(0x301, {Sub(22)});         // overlay
  b.Op(0x301, {Sub(24), V(0)});
  b.Op(0x301, {Sub(25), V(100)});
  b.Op(0x301, {Sub(26), R(24)});
  b.Op(0x301, {Sub(2), V(1)});    // every tick from now on
  b.Op(0x008, {V(55 * 30)});
  b.Op(0x301, {Sub(3), R(25)});
  b.Op(0x301, {Sub(14), R(26)});
  b.Op(0x301, {Sub(23), R(27)});
  b.Op(0x301, {Sub(26), R(28)});
  b.Op(0x301, {Sub(40)});         // no such member
  testing::End(b);
  engine.Run(b.bytes(), 40);
  EXPECT_EQ(script::GetVar(20), 1000);
  EXPECT_EQ(script::GetVar(21), 206);
  EXPECT_EQ(script::GetVar(22), 498);
  EXPECT_EQ(script::GetVar(23), 9);
  EXPECT_EQ(script::GetVar(24), 0);   // the needle has yet to glide
  EXPECT_EQ(script::GetVar(25), 1);
  EXPECT_EQ(script::GetVar(26), 1);   // the badge has entered (state 6 and on)
  EXPECT_EQ(script::GetVar(27), 1);   // the overlay has reached its last step
  EXPECT_EQ(script::GetVar(28), 1);   // the needle has arrived
  EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{"未定義命令です extend01 (TEST.SO4)"});
}

TEST(GaugeTest, ADrawComposesTheBarAndBlendsThePiecesThroughTheirMasks) {
  GraphicsEngine engine;
  GaugeInit();
  for (int n : {10, 32, 33, 34, 35}) {
    ASSERT_TRUE(OpenWindow(Window(n), 0, 0, 0, 0, 800, 400, 0, 0));
    ASSERT_TRUE(CreatePicture(Window(n), 24));
    testing::FillPattern(Window(n), static_cast<std::uint32_t>(n));
  }
  const std::vector<std::uint8_t> background = Copy(Window(10).picture);
  test::ImageBuilder b;
  b.Op(0x301, {Sub(4), V(10)});
  b.Op(0x301, {Sub(0), V(0)});
  b.Op(0x301, {Sub(15), V(600)});  // bar 247
  b.Op(0x301, {Sub(17), V(300)});  // limit 123
  b.Op(0x301, {Sub(6), V(500)});   // cursor 206
  b.Op(0x301, {Sub(5), V(0)});
  testing::End(b);
  engine.Run(b.bytes());
  const Picture& t = Window(10).picture;
  auto same = [&](int skin, int sx, int sy, int tx, int ty) {
    return std::equal(t.At(tx, ty), t.At(tx, ty) + 3, Window(skin).picture.At(sx, sy));
  };
  EXPECT_TRUE(same(32, 5, 51 + 10, 348 + 5, 4 + 10));              // filled look up to the limit
  EXPECT_TRUE(same(32, 123 + 13 + 7, 0 + 3, 361 + 123 + 7, 4 + 3));  // over-limit look
  EXPECT_TRUE(same(32, 247 + 13 + 2, 102 + 40, 361 + 247 + 2, 44));  // empty look
  // The cursor (frame 0) at x = 348 + 206 through its mask 51 rows below it, over the bar.
  for (int j : {0, 17, 50}) {
    for (int i : {0, 20, 35}) {
      const std::uint8_t* skin = Window(34).picture.At(i, j);
      const std::uint8_t* mask = Window(34).picture.At(i, j + 51);
      // Under the cursor lies the over-limit part (x 484-607), drawn from column x - 348.
      const std::uint8_t* bar = Window(32).picture.At(554 + i - 348, j);
      for (int c = 0; c < 3; ++c) {
        const int expected = static_cast<std::uint8_t>(skin[c] + ((bar[c] - skin[c]) * mask[c]) / 256);
        ASSERT_EQ(t.At(554 + i, 4 + j)[c], expected) << i << "," << j;
      }
    }
  }
  // Nothing outside the gauge's rectangle changed.
  EXPECT_TRUE(std::equal(t.Row(3), t.Row(3) + t.stride, background.begin() + 3 * t.stride));
  EXPECT_TRUE(std::equal(t.At(0, 20), t.At(348, 20), background.begin() + 20 * t.stride));
}

}  // namespace
}  // namespace graphics
