#include "base/error.h"

#include <gtest/gtest.h>

#include "platform/text_codec.h"
#include "script/machine.h"
#include "tests/support/script_builder.h"

namespace base {
namespace {

TEST(ErrorTest, BoxTextCarriesTheMainScriptName) {
  test::Engine engine({platform::box::kAnswerRetry});
  script::SetMainScriptName("INIT.SO4");
  EXPECT_EQ(ErrorBox(platform::Utf8ToSjis("SocStack が overflow しました"), 53), 4);
  script::SetMainScriptName("");
  EXPECT_EQ(ErrorBox2("A", "B", 51), 2);  // the answers ran out: Cancel
  ASSERT_EQ(engine.Boxes().size(), 2u);
  EXPECT_EQ(engine.Boxes()[0].text, "SocStack が overflow しました (INIT.SO4)");
  EXPECT_EQ(engine.Boxes()[1].text, "AB ()");
  EXPECT_EQ(engine.Boxes()[1].flags, 51);
}

TEST(ErrorTest, BoxReturnsToTheStateItInterrupted) {
  test::Engine engine;
  StatePush(4);
  ErrorBox("x", 48);
  EXPECT_EQ(CurrentState(), 4u);
  EXPECT_EQ(StateDepthNow(), 1);
}

TEST(ErrorTest, StateStackPushPopDrop) {
  test::Engine engine;
  StatePush(5);
  StatePush(1);
  EXPECT_EQ(CurrentState(), 1u);
  StateDrop(2);
  EXPECT_EQ(CurrentState(), 0u);
  EXPECT_EQ(StateDepthNow(), 0);
  // Popping or dropping below entry 0 stays at entry 0.
  StatePop();
  StateDrop(3);
  EXPECT_EQ(CurrentState(), 0u);
  for (int i = 0; i < 20; ++i) StatePush(7);
  EXPECT_EQ(StateDepthNow(), kStateDepth - 1);
  StateReset();
  EXPECT_EQ(CurrentState(), 0u);
}

}  // namespace
}  // namespace base
