#include "frame/scripted_input.h"

#include <gtest/gtest.h>

#include "tests/support/game_folder.h"

namespace frame {
namespace {

TEST(ScriptedInput, ReadsEveryEventKindInTickOrder) {
  test::TempFolder folder;
  folder.Write("in", std::string("# a comment line\n"
                                 "3 key 0x0D down   # Enter\n"
                                 "0 move 10 20\n"
                                 "3 button right up 5 6\n"
                                 "1 wheel -2\n"
                                 "2 close\n"
                                 "2 command 65534\n"
                                 "4 focus out\n"));
  std::vector<ScriptedEvent> events;
  std::string error;
  ASSERT_TRUE(ReadScriptedInput(folder / "in", events, error)) << error;
  ASSERT_EQ(events.size(), 7u);
  const std::uint64_t ticks[] = {0, 1, 2, 2, 3, 3, 4};
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].tick, ticks[i]) << i;
  EXPECT_EQ(events[0].event.kind, platform::EventKind::MouseMove);
  EXPECT_EQ(events[0].event.y, 20);
  EXPECT_EQ(events[1].event.wheel, -2);
  EXPECT_EQ(events[2].event.kind, platform::EventKind::CloseRequest);
  EXPECT_TRUE(events[3].menu_command);
  EXPECT_EQ(events[3].event.key, 0xFFFE);
  EXPECT_EQ(events[4].event.key, 0x0D);  // same tick: file order
  EXPECT_EQ(events[4].key_state, 0x0D);
  EXPECT_TRUE(events[4].key_down);
  EXPECT_EQ(events[5].event.kind, platform::EventKind::MouseUp);
  EXPECT_EQ(events[5].key_state, 2);
  EXPECT_FALSE(events[5].key_down);
  EXPECT_EQ(events[6].event.kind, platform::EventKind::Deactivate);
}

TEST(ScriptedInput, MalformedLinesNameFileLineAndExpectation) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {"x key 13 down", "expected a tick number"},
      {"1 key 13 sideways", "expected key <vk 0-255> down|up"},
      {"1 key 300 down", "expected key <vk 0-255> down|up"},
      {"1 button left down 5", "expected button left|right|middle down|up <x> <y>"},
      {"1 move 5", "expected move <x> <y>"},
      {"1 focus sideways", "expected focus in|out"},
      {"1 jump", "expected an event"},
      {"1 close now", "expected the end of the line after the close event"},
  };
  test::TempFolder folder;
  for (const Case& c : cases) {
    folder.Write("in", std::string("0 close\n") + c.line + "\n");
    std::vector<ScriptedEvent> events;
    std::string error;
    EXPECT_FALSE(ReadScriptedInput(folder / "in", events, error)) << c.line;
    EXPECT_EQ(error.rfind(folder / "in" + ":2: " + c.expected, 0), 0u) << error;
  }
  const test::RunResult run = test::RunKobal({"--headless", "--input", folder / "in", folder.path()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(":2: expected"), std::string::npos) << run.err;
  folder.Write("good", std::string("0 close\n"));
  const test::RunResult windowed = test::RunKobal({"--input", folder / "good", folder.path()});
  EXPECT_EQ(windowed.status, 2);  // scripted input is for the headless host only
  EXPECT_NE(windowed.err.find("--input works with --headless"), std::string::npos) << windowed.err;
}

}  // namespace
}  // namespace frame
