#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/host.h"

namespace platform {
namespace {

Event Input(EventKind kind, int key, int display = 0) {
  Event e;
  e.kind = kind;
  e.key = key;
  e.display = display;
  return e;
}

struct Seen {
  EventKind kind;
  int key, display;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> Drain(Host& host) {
  std::vector<Seen> left;
  Event e;
  while (NextEvent(host, e)) left.push_back({e.kind, e.key, e.display});
  return left;
}

TEST(DiscardPendingInputTest, DropsTheOldestOfEachKindOnly) {
  using K = EventKind;
  struct Case {
    const char* what;
    std::vector<Seen> deferred, queued, left;
  };
  const std::vector<Case> cases = {
      {"one of each button and key kind goes",
       {},
       {{K::MouseDown, 1, 0}, {K::MouseUp, 1, 0}, {K::MouseDown, 2, 0}, {K::MouseUp, 2, 0}, {K::MouseDown, 4, 0},
        {K::MouseUp, 4, 0}, {K::KeyDown, 0x0D, 0}, {K::KeyUp, 0x0D, 0}},
       {}},
      {"a second of a kind stays, and so do moves, wheels and closes",
       {},
       {{K::MouseDown, 1, 0}, {K::MouseMove, 0, 0}, {K::MouseDown, 1, 0}, {K::KeyDown, 0x20, 0},
        {K::KeyDown, 0x1B, 0}, {K::Wheel, 0, 0}, {K::CloseRequest, 0, 0}},
       {{K::MouseMove, 0, 0}, {K::MouseDown, 1, 0}, {K::KeyDown, 0x1B, 0}, {K::Wheel, 0, 0},
        {K::CloseRequest, 0, 0}}},
      {"the deferred events are older than the host's",
       {{K::KeyDown, 0x41, 0}, {K::Expose, 0, 0}},
       {{K::KeyDown, 0x42, 0}, {K::MouseUp, 2, 0}, {K::MouseUp, 2, 0}},
       {{K::Expose, 0, 0}, {K::KeyDown, 0x42, 0}, {K::MouseUp, 2, 0}}},
      {"input for another display window stays",
       {},
       {{K::MouseDown, 1, 2}, {K::KeyUp, 0x41, 1}, {K::KeyUp, 0x42, 0}},
       {{K::MouseDown, 1, 2}, {K::KeyUp, 0x41, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<Host> host = CreateHeadlessHost({});
    SetActive(host.get());
    for (const Seen& s : c.deferred) DeferEvent(Input(s.kind, s.key, s.display));
    for (const Seen& s : c.queued) HeadlessPushEvent(*host, Input(s.kind, s.key, s.display));
    DiscardPendingInput();
    EXPECT_EQ(Drain(*host), c.left);
    SetActive(nullptr);
  }
}

}  // namespace
}  // namespace platform
