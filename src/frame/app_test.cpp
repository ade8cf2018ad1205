// The close button and maximise as the script sees them.
#include "frame/app.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "script/assembler.h"
#include "script/calls.h"
#include "script/variables.h"
#include "system/status.h"
#include "tests/support/script_builder.h"

namespace frame {
namespace {

test::Bytes Assembled(std::string_view source) {
  const script::AsmResult r = script::Assemble(source, "test.kas");
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : script::FormatAsmError(r.errors[0]));
  return r.image;
}

void Post(test::Engine& engine, platform::EventKind kind) {
  platform::Event e;
  e.kind = kind;
  HandleHostEvent(e);
  engine.Continue(1);
}

TEST(AppTest, CloseAndMaximiseReachTheMenuEvent) {
  test::Engine engine;
  engine.Run(Assembled(R"(
_set_menu_event menu
idle:
    _wait 100
    _goto idle
menu:
    _get_menu_command v[10]
    _add_in_place v[11], 1
    _return_event
)"), 3);
  Post(engine, platform::EventKind::Maximise);
  EXPECT_EQ(script::GetVar(10), 0xFFFD);
  Post(engine, platform::EventKind::CloseRequest);
  EXPECT_EQ(script::GetVar(10), 0xFFFE);
  EXPECT_EQ(script::GetVar(11), 2);
  EXPECT_FALSE(base::StopRequested());
}

TEST(AppTest, IgnoredCloseRequestsOfferAWayOut) {
  struct Case {
    std::vector<int> answers;
    bool stops;
  };
  for (const Case& c : {Case{{}, false}, Case{{platform::box::kAnswerYes}, true}}) {
    test::Engine engine(c.answers);
    engine.Run(Assembled("idle:\n _wait 100\n _goto idle\n"), 3);
    Post(engine, platform::EventKind::CloseRequest);  // no menu event: nothing happens
    EXPECT_TRUE(engine.Boxes().empty());
    Post(engine, platform::EventKind::CloseRequest);  // a second one soon after asks
    ASSERT_EQ(engine.BoxTexts(), std::vector<std::string>{"Quit?"});
    EXPECT_EQ(base::StopRequested(), c.stops);
  }
}

TEST(AppTest, ActivationWaitsForTheButtonsToBeReleased) {
  struct Case {
    int held;       // a button held as the focus comes back, 0 none
    bool handling;  // activation handling enabled
    bool waits;
  };
  for (const Case& c : {Case{0, true, false}, Case{1, true, true}, Case{4, true, true}, Case{2, false, false}}) {
    test::Engine engine;
    engine.Run(Assembled("idle:\n _wait 100\n _goto idle\n"), 1);
    sys::SetActivationHandling(c.handling);
    if (c.held) platform::HeadlessSetKey(engine.host(), c.held, true);
    const std::uint32_t before = engine.host().Millis();
    platform::Event e;
    e.kind = platform::EventKind::Activate;
    HandleHostEvent(e);
    // A button that stays down is waited for ten seconds, no longer.
    EXPECT_EQ(engine.host().Millis() - before, c.waits ? 10000u : 0u) << "button " << c.held;
    sys::SetActivationHandling(true);
  }
}

TEST(AppTest, AWindowDestroyedFromOutsideStopsWithoutAsking) {
  test::Engine engine;
  engine.Run(Assembled("idle:\n _wait 100\n _goto idle\n"), 3);
  Post(engine, platform::EventKind::CloseRequest);  // a close just before: no "Quit?" either
  Post(engine, platform::EventKind::Destroyed);
  EXPECT_TRUE(engine.Boxes().empty());
  EXPECT_EQ(script::LastMenuCommand(), 0xFFFEu);
  EXPECT_TRUE(base::StopRequested());
}

}  // namespace
}  // namespace frame
