// The click-wait marker starts and stops its animations around a click wait.
#include <gtest/gtest.h>

#include "frame/error.h"
#include "frame/input.h"
#include "graphics/anime.h"
#include "graphics/graphics_fixture.h"

namespace text {
namespace {

using graphics::testing::GraphicsEngine;
using graphics::testing::Opcode;
using graphics::testing::V;

void Click(platform::Host& host) {
  platform::HeadlessSetKey(host, 1, true);
  frame::RouteInputEvent({platform::EventKind::MouseDown, 0, 5, 5, 1});
  platform::HeadlessSetKey(host, 1, false);
  frame::RouteInputEvent({platform::EventKind::MouseUp, 0, 5, 5, 1});
}

TEST(WaitMarkerTest, TheMarkersAnimationRunsWhileTheClickWaitLasts) {
  struct Case {
    const char* name;
    test::Bytes mark;  // the marker command
    bool pauses;       // slot 4 is stopped during the wait
  };
  test::ImageBuilder kind0;
  kind0.Op(Opcode("_set_wait_mark"), {V(2)});
  test::ImageBuilder kind3;
  kind3.Op(Opcode("_set_wait_mark_pause"), {V(2), V(4)});
  const Case cases[] = {{"kind 0", kind0.bytes(), false}, {"kind 3 pauses slot 4", kind3.bytes(), true}};
  for (const Case& c : cases) {
    GraphicsEngine engine;
    frame::ResetInput();
    test::ImageBuilder b;
    b.Raw(c.mark);
    b.Op(Opcode("_anime"), {V(4), V(1), V(0), V(0)});  // a second animation that runs
    b.Op(Opcode("_mes_wait"), {V(0)});
    b.Op(Opcode("_wait"), {V(200)});
    b.Op(Opcode("_clear_wait_mark"));
    b.Op(0x000);
    engine.Run(b.bytes(), 1);
    EXPECT_EQ(graphics::AnimeSlot(2).running, 1) << c.name;
    EXPECT_EQ(graphics::AnimeSlot(4).running, c.pauses ? 0 : 1) << c.name;
    engine.Continue(2);
    Click(engine.host());
    engine.Continue(2);
    EXPECT_EQ(graphics::AnimeSlot(2).running, 0) << c.name << ": stopped by the click";
    EXPECT_EQ(graphics::AnimeSlot(4).running, 1) << c.name;
    engine.Continue(10);
    EXPECT_EQ(graphics::AnimeSlot(4).running, 0) << c.name << ": _clear_wait_mark rewinds every slot";
    EXPECT_TRUE(frame::StopRequested()) << c.name;
  }
}

}  // namespace
}  // namespace text
