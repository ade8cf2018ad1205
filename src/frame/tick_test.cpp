#include "frame/tick.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"

namespace frame {
namespace {

using test::ImageBuilder;
using test::Value;

TEST(TickTest, WaitYieldsForItsTimeInStateFour) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(0x008, {Value(0)}).Op(0x008, {Value(200)}).Op(0x000);
  // 0 ms does nothing; 200 ms from the first tick end at the fifth tick (55 ms each), which
  // pops the state; the script goes on at the sixth.
  EXPECT_EQ(engine.Run(b.bytes(), 3), 3);
  EXPECT_EQ(base::CurrentState(), 4u);
  EXPECT_FALSE(base::StopRequested());
  engine.Continue(10);
  EXPECT_TRUE(base::StopRequested());
  EXPECT_EQ(engine.host().Millis(), platform::kHeadlessClockStart + 6 * kTickMs);
}

TEST(TickTest, ClockWaitsWaitInStateTenThenBusyWait) {
  test::Engine engine;
  const std::uint32_t start = platform::kHeadlessClockStart;
  ImageBuilder b;
  b.Op(0x054, {Value(static_cast<std::int32_t>(start + 55 + 5000))})  // far: state 10
      .Op(0x054, {Value(static_cast<std::int32_t>(start))})           // already past
      .Op(0x055, {Value(static_cast<std::int32_t>(start + 55 + 5200))})
      .Op(0x000);
  engine.Run(b.bytes(), 2);
  EXPECT_EQ(base::CurrentState(), 10u);
  engine.Continue(200);
  EXPECT_TRUE(base::StopRequested());
  // Busy waits end exactly on their target.
  EXPECT_EQ(engine.host().Millis(), start + 55 + 5200);
}

TEST(TickTest, ReleaseWaitEndsOneTickAfterEverythingIsReleased) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(0x000);
  platform::HeadlessSetKey(engine.host(), 0x20, true);
  script::SetLevelImage(0, script::MakeImage(b.bytes().data(), b.bytes().size()));
  base::ClearReleaseHistory();
  base::StatePush(13);
  engine.Continue(3);
  EXPECT_EQ(base::CurrentState(), 13u);  // space still held
  platform::HeadlessSetKey(engine.host(), 0x20, false);
  engine.Continue(1);
  EXPECT_EQ(base::CurrentState(), 13u);  // this tick saw nothing held
  engine.Continue(1);
  EXPECT_EQ(base::CurrentState(), 0u);
}

TEST(TickTest, ModalStateRunsNothing) {
  test::Engine engine;
  ImageBuilder b;
  b.Op(0x000);
  script::SetLevelImage(0, script::MakeImage(b.bytes().data(), b.bytes().size()));
  base::StatePush(1);
  engine.Continue(5);
  EXPECT_FALSE(base::StopRequested());
  base::StatePop();
  engine.Continue(1);
  EXPECT_TRUE(base::StopRequested());
}

}  // namespace
}  // namespace frame
