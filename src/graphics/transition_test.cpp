// Pattern reveals tick by tick and transitions frame by frame, against references written
// from the formulas.
#include "graphics/transition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include "frame/lifecycle.h"
#include "frame/tick.h"
#include "graphics/graphics_fixture.h"

namespace graphics {
namespace {

std::vector<std::uint8_t> Copy(const Picture& p) { return {p.pixels.begin(), p.pixels.end()}; }

using testing::GraphicsEngine;
using testing::Opcode;
using testing::R;
using testing::V;
using testing::kScreenH;
using testing::kScreenW;

// Every palette index its own colour, so that a frame can be read back as indices.
void DistinctPalette() {
  for (int i = 0; i < 256; ++i) {
    SetPaletteEntry(i, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7));
  }
  ApplyPalette();
}

// The index a frame pixel shows (-1 for a colour of no index).
int FrameIndex(const platform::CapturedFrame& f, int x, int y) {
  const std::uint8_t* p = f.bgr.data() + (static_cast<std::size_t>(y) * f.width + x) * 3;
  const std::uint8_t* pal = AppliedPalette();
  for (int i = 0; i < 256; ++i) {
    if (pal[4 * i] == p[0] && pal[4 * i + 1] == p[1] && pal[4 * i + 2] == p[2]) return i;
  }
  return -1;
}

std::uint8_t Noise(std::uint32_t seed, int x, int y) {
  std::uint32_t v = seed * 2654435761u ^ static_cast<std::uint32_t>(x * 40503 + y * 9973);
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return static_cast<std::uint8_t>(v ^ (v >> 15));
}

void Paint(GraphicWindow& w, std::uint32_t seed) {
  Picture& p = w.picture;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width * p.BytesPerPixel(); ++x) p.Row(y)[x] = Noise(seed, x, y);
  }
}

// --- pattern reveals ---

bool PatternOne(int step, int r, int c, int height) {
  const int n = height - r;
  return ((((n & 2) | ((n & 1) << 2)) + c) & 7) == step - 1;
}
bool PatternFromSet(const std::uint8_t* set, int step, int r, int c) {
  return (set[8 * (step - 1) + (8 - r % 8) % 8] >> (7 - c % 8)) & 1;
}

TEST(RevealTest, FillsAndCopiesAppearStepByStepAtTheWaitCount) {
  struct Case {
    const char* name;
    bool copy;
    int pattern;
    std::int32_t wait;  // variable 1024
    Rect rect;          // in window 0; may reach outside it
  };
  const Case cases[] = {
      {"fill, built-in pattern", false, 1, 0, {3, 5, 21, 11}},
      {"fill, square set, wait 2", false, 9, 2, {0, 0, 17, 9}},
      {"copy, set 2 rewritten, clipped at the top left", true, 2, 0, {-3, -2, 20, 14}},
      {"copy, built-in, one row", true, 1, 1, {5, 30, 30, 1}},
  };
  // Set 2 as sixteen words (entry k is words 2k, 2k + 1).
  const std::int32_t words[16] = {0x01020408, 0x10204080, 0x0F0F0F0F, 0x000000F0, 0x55AA55AA, 0x12345678,
                                  0x00FF00FF, 0x7E7E7E7E, static_cast<std::int32_t>(0x80808080), 0x01010101,
                                  0x33333333, 0x44444444, 0x12121212, 0x34343434, 0x56565656, 0x6A6A6A6A};
  for (const Case& c : cases) {
    GraphicsEngine engine;
    DistinctPalette();
    ASSERT_TRUE(OpenWindow(Window(5), 0, 0, 0, 0, 40, 40, 0, 0));
    Paint(Window(5), 2);
    Paint(Window(0), 1);
    PresentWhole(Window(0));
    const std::vector<std::uint8_t> before = Copy(Window(0).picture);
    test::ImageBuilder b;
    std::vector<test::Bytes> w;
    for (std::int32_t word : words) w.push_back(V(word));
    b.Op(Opcode("_set_copy_pattern_words"), {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11],
                                              w[12], w[13], w[14], w[15]});
    if (c.copy) {
      b.Op(Opcode("_copy"), {V(c.pattern), V(-1), V(5), V(1), V(2), V(c.rect.w), V(c.rect.h), V(0), V(c.rect.x), V(c.rect.y)});
    } else {
      b.Op(Opcode("_cls"), {V(c.pattern), V(77), V(0), V(c.rect.x), V(c.rect.y), V(c.rect.w), V(c.rect.h)});
    }
    b.Op(Opcode("_let"), {R(50), V(1)});
    testing::End(b);
    script::SetVar(1024, c.wait);
    engine.Run(b.bytes(), 1);  // the command starts the reveal and waits
    ASSERT_TRUE(RevealRunning()) << c.name;
    EXPECT_EQ(base::CurrentState(), c.copy ? 3u : 2u) << c.name;
    const std::uint8_t* set = CopyPatternSet(c.pattern);
    int step = 0;
    for (int tick = 1; tick <= 8 * (c.wait + 1); ++tick) {
      engine.Continue(1);
      if (tick % (c.wait + 1) == 0) ++step;
      for (int y = 0; y < kScreenH; ++y) {
        for (int x = 0; x < kScreenW; ++x) {
          const int r = y - c.rect.y, col = x - c.rect.x;
          bool written = false;
          if (r >= 0 && col >= 0 && r < c.rect.h && col < c.rect.w) {
            for (int s = 1; s <= step; ++s) {
              written |= c.pattern == 1 ? PatternOne(s, r, col, c.rect.h) : PatternFromSet(set, s, r, col);
            }
          }
          const int old = before[static_cast<std::size_t>(y) * Window(0).picture.stride + x];
          const int fresh = !written ? old : c.copy ? Window(5).picture.At(1 + col, 2 + r)[0] : 77;
          ASSERT_EQ(Window(0).picture.At(x, y)[0], written ? fresh : old) << c.name << " tick " << tick << " at " << x << "," << y;
          ASSERT_EQ(FrameIndex(engine.Frame(), x, y), written ? fresh : old) << c.name << " shown, tick " << tick;
        }
      }
      EXPECT_EQ(script::GetVar(50), 0) << c.name << ": the script waits";
    }
    EXPECT_FALSE(RevealRunning()) << c.name;
    engine.Continue(1);
    EXPECT_EQ(script::GetVar(50), 1) << c.name << ": the script goes on after the last step";
  }
}

TEST(RevealTest, BuiltInPatternOnOneRowStartsWhereTheRowsToGoSay) {
  // One row that is the rectangle's last (n = 1): step 1 writes columns 4 + 8k; a row with
  // n a multiple of 4: columns 8k.
  for (int c = 0; c < 24; ++c) {
    EXPECT_EQ(PatternOne(1, 0, c, 1), c % 8 == 4) << c;
    EXPECT_EQ(PatternOne(1, 0, c, 4), c % 8 == 0) << c;
  }
}

TEST(RevealTest, PatternsOutsideTheTableDrawAtOnceAndResetEndsAReveal) {
  GraphicsEngine engine;
  test::ImageBuilder b;
  b.Op(Opcode("_cls"), {V(18), V(9), V(0), V(0), V(0), V(4), V(4)});   // no such set: at once
  b.Op(Opcode("_cls"), {V(-1), V(8), V(0), V(4), V(0), V(4), V(4)});
  b.Op(Opcode("_cls"), {V(3), V(7), V(0), V(8), V(0), V(4), V(4)});    // a reveal
  testing::End(b);
  engine.Run(b.bytes(), 1);
  EXPECT_EQ(Window(0).picture.At(3, 3)[0], 9);
  EXPECT_EQ(Window(0).picture.At(7, 3)[0], 8);
  EXPECT_TRUE(RevealRunning());
  frame::RuntimeReset();
  EXPECT_FALSE(RevealRunning());
  EXPECT_EQ(base::CurrentState(), 0u);
}

// --- copy-pattern commands ---

TEST(CopyPatternTest, ReadWriteAndRefuseBadSets) {
  GraphicsEngine engine;
  ASSERT_TRUE(OpenWindow(Window(3), 0, 0, 0, 0, 80, 16, 0, 0));
  Paint(Window(3), 3);
  for (int i = 0; i < 40; ++i) Window(3).picture.Row(5)[i + 4] = 6;  // some cells hold the colour
  const std::vector<std::uint8_t> screen = Copy(Window(0).picture);
  test::ImageBuilder b;
  b.Op(Opcode("GetCopyPat"), {V(3), V(6), V(4), V(2), V(3)});
  b.Op(Opcode("SetCopyPat"), {V(0), V(10), V(4), V(0), V(0)});
  b.Op(Opcode("GetCopyPat"), {V(3), V(6), V(18), V(0), V(0)});
  testing::End(b);
  engine.Run(b.bytes(), 1);
  const std::uint8_t* set = CopyPatternSet(4);
  for (int k = 0; k < 8; ++k) {
    for (int j = 0; j < 8; ++j) {
      for (int i = 0; i < 8; ++i) {
        const bool bit = (set[8 * k + j] >> (7 - i)) & 1;
        ASSERT_EQ(bit, Window(3).picture.At(2 + 8 * k + i, 3 + j)[0] != 6) << k << " " << j << " " << i;
        const std::uint8_t old = screen[static_cast<std::size_t>(j) * Window(0).picture.stride + 8 * k + i];
        ASSERT_EQ(Window(0).picture.At(8 * k + i, j)[0], static_cast<std::uint8_t>(old + 10 + bit));
      }
    }
  }
  EXPECT_EQ(CopyPatternSet(5)[0], 0x18);  // other sets keep the growing square
  EXPECT_EQ(engine.BoxTexts(), std::vector<std::string>{"GetCopyPat に失敗しました (TEST.SO4)"});
  EXPECT_TRUE(base::StopRequested());
}

// --- transitions ---

constexpr std::int32_t kW = 160, kH = 120;

// A headless engine with a 160 x 120 screen, an old picture on it and the source in window 5.
class TransitionEngine : public test::Engine {
 public:
  TransitionEngine(int depth, std::int32_t source_height) {
    InitWindows(kW, kH);
    ResetScreen();
    ResetTransitions();
    CreatePalette();
    DistinctPalette();
    EXPECT_TRUE(CreateScreenPicture());
    if (depth == 24) {
      EXPECT_TRUE(CreatePicture(Window(0), 24));
    }
    GraphicWindow& source = Window(5);
    EXPECT_TRUE(OpenWindow(source, 0, 0, 0, 0, kW, source_height, 0, 0));
    if (depth == 24) {
      EXPECT_TRUE(CreatePicture(source, 24));
    }
    Paint(Window(0), 11);
    Paint(source, 12);
    old = Copy(Window(0).picture);
    PresentWhole(Window(0));
  }
  // Runs extend00 0, then sub 1 of `type`; `on_frame` sees every drawn frame.
  void Run(int type, const std::function<void(int)>& on_frame = {}) {
    std::vector<std::uint8_t> bytes;
    test::ImageBuilder b;
    b.Op(0x300, {test::Byte(0)});
    b.Op(0x300, {test::Byte(1), V(type), V(0), V(5)});
    testing::End(b);
    WatchTransitionFrames([&](int f) {
      frames[f] = *platform::HeadlessFrame(host(), 0);
      if (on_frame) on_frame(f);
    });
    start = host().Millis();
    test::Engine::Run(b.bytes(), 1);
    WatchTransitionFrames(nullptr);
  }
  std::uint8_t Old(int x, int y, int c = 0) const {
    return old[static_cast<std::size_t>(y) * Window(0).picture.stride + static_cast<std::size_t>(x * Window(0).picture.BytesPerPixel() + c)];
  }
  std::uint8_t Src(int x, int y, int c = 0) const { return Window(5).picture.At(x, y)[c]; }

  std::vector<std::uint8_t> old;
  std::map<int, platform::CapturedFrame> frames;
  std::uint32_t start = 0;
};

// Which source pixel frame i of an 8-bit band effect shows at (x, y); -1 the old pixel.
using Expected = std::function<int(const TransitionEngine&, int i, int x, int y)>;

TEST(TransitionTest, BandEffectsShowTheirFramesPixelForPixel) {
  struct Case {
    int type;
    std::vector<int> frames;
    Expected at;
  };
  auto src = [](const TransitionEngine& e, int x, int y) { return int{e.Src(x, y)}; };
  const Case cases[] = {
      {1, {0, 2, 4}, [&](auto& e, int i, int x, int y) { return y < 24 * (i + 1) ? src(e, x, y) : -1; }},
      {2, {0, 3}, [&](auto& e, int i, int x, int y) { return x < 32 * (i + 1) ? src(e, x, y) : -1; }},
      {3, {0, 2}, [&](auto& e, int i, int x, int y) {
         return y >= kH / 2 - 12 - 12 * i && y < kH / 2 + 12 * (i + 1) ? src(e, x, y) : -1;
       }},
      {4, {0, 3}, [&](auto& e, int i, int x, int y) {
         return x >= kW / 2 - 16 - 16 * i && x < kW / 2 + 16 * (i + 1) ? src(e, x, y) : -1;
       }},
      {5, {0, 3, 15, 16, 20}, [&](auto& e, int i, int x, int y) {
         // Along the top row of tiles, then down the right side (16 tiles wide).
         const int tx = x / 40, ty = y / 40;
         const int order = ty == 0 ? tx : tx == 15 ? 15 + ty : 1000;
         return order <= i ? src(e, x, y) : -1;
       }},
      {6, {1, 3}, [&](auto& e, int i, int x, int y) { return x < 32 * (i + 1) ? src(e, x, y) : -1; }},
      {7, {1, 4}, [&](auto& e, int i, int x, int y) {
         const int w = 16 * (i + 1), h = 12 * (i + 1);
         const int sx = x < w ? x : x >= kW - w ? x : -1;
         if (sx < 0) return -1;
         if (y >= kH / 2 - h && y < kH / 2) return src(e, sx, y - (kH / 2 - h));
         if (y >= kH / 2 && y < kH / 2 + h) return src(e, sx, kH - h + (y - kH / 2));
         return -1;
       }},
      {8, {0, 3, 11}, [&](auto& e, int i, int x, int y) { return y % 24 < 2 * i ? src(e, x, y) : -1; }},
      {9, {0, 5}, [&](auto& e, int i, int x, int y) { return y % 16 <= i ? src(e, x, y) : -1; }},
      {10, {0, 4, 12}, [&](auto& e, int i, int x, int y) {
         const int k = x / 20;
         return k <= i && x % 20 < std::min(2 * (i - k + 1), 20) ? src(e, x, y) : -1;
       }},
      {11, {0, 4, 12}, [&](auto& e, int i, int x, int y) {
         const int k = y / 20;
         return k <= i && y % 20 < std::min(2 * (i - k + 1), 20) ? src(e, x, y) : -1;
       }},
      {13, {2, 7}, [&](auto& e, int i, int x, int y) {
         const int width = std::clamp(16 * (i + 1) - std::abs(2 * (y / 2) - kH / 2), 0, kW);
         const bool shown = y % 2 == 0 ? x < width : x >= kW - width;
         return shown ? src(e, x, y) : -1;
       }},
      {12, {0, 1}, [&](auto& e, int i, int x, int y) {
         if (i == 1) return src(e, x, y + kH);
         return y < 40 ? 0 : src(e, x, y - 40 + kH);
       }},
      {17, {0}, [&](auto& e, int, int x, int y) { return 255 - src(e, x, y); }},
  };
  for (const Case& c : cases) {
    TransitionEngine e(8, 2 * kH);
    e.Run(c.type);
    for (int i : c.frames) {
      ASSERT_TRUE(e.frames.count(i)) << "type " << c.type << " frame " << i;
      const platform::CapturedFrame& f = e.frames[i];
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const int want = c.at(e, i, x, y);
          ASSERT_EQ(FrameIndex(f, x, y), want < 0 ? e.Old(x, y) : want)
              << "type " << c.type << " frame " << i << " at " << x << "," << y;
        }
      }
    }
    // Afterwards the whole source screen stands, except for the types that end by themselves.
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const int want = c.type == 12 ? e.Src(x, y + kH) : c.type == 17 ? 255 - e.Src(x, y) : e.Src(x, y);
        ASSERT_EQ(Window(0).picture.At(x, y)[0], want) << "type " << c.type << " at " << x << "," << y;
        ASSERT_EQ(FrameIndex(*platform::HeadlessFrame(e.host(), 0), x, y), want) << "type " << c.type;
      }
    }
  }
}

TEST(TransitionTest, FramesArePacedByTheClockAndLateOnesAreCoveredByTheNext) {
  TransitionEngine e(8, kH);
  e.Run(2, [&](int f) {
    if (f == 1) e.host().WaitUntil(e.host().Millis() + 50);  // frame 1 ran 50 ms late
  });
  std::vector<int> drawn;
  for (const auto& [f, frame] : e.frames) drawn.push_back(f);
  // Frame 1 ended at +70 instead of +40: frame 2 (due at +60) is not drawn, frame 3 (due
  // at +80) is, and covers it.
  std::vector<int> expected = {0, 1};
  for (int f = 3; f < 20; ++f) expected.push_back(f);
  EXPECT_EQ(drawn, expected);
  for (int x = 0; x < kW; ++x) EXPECT_EQ(FrameIndex(e.frames[3], x, 7), x < 128 ? e.Src(x, 7) : e.Old(x, 7)) << x;
  EXPECT_EQ(e.host().Millis() - e.start, 20u * 20u + frame::kTickMs);
}

TEST(TransitionTest, InputStopsAnEffectAndOtherEventsWaitForTheMainLoop) {
  TransitionEngine e(8, kH);
  platform::HeadlessPushEvent(e.host(), {platform::EventKind::KeyDown, 0, 0, 0, 0x20});  // before: flushed
  e.Run(2, [&](int f) {
    if (f == 1) platform::HeadlessPushEvent(e.host(), {platform::EventKind::CloseRequest, 0});
    if (f == 2) platform::HeadlessPushEvent(e.host(), {platform::EventKind::MouseDown, 0, 5, 5, 1});
  });
  EXPECT_EQ(e.frames.size(), 3u);  // stopped after frame 2
  for (int y = 0; y < kH; y += 7) {
    for (int x = 0; x < kW; x += 3) ASSERT_EQ(Window(0).picture.At(x, y)[0], e.Src(x, y));  // completed
  }
  platform::Event event;
  ASSERT_TRUE(platform::NextEvent(e.host(), event));
  EXPECT_EQ(event.kind, platform::EventKind::CloseRequest);
  EXPECT_FALSE(platform::NextEvent(e.host(), event));  // the key and the click are gone
}

// --- the 24-bit soft effects ---

std::uint8_t Masked(int fresh, int old, int level) {
  return static_cast<std::uint8_t>(fresh - ((fresh - old) * level) / 256);
}
int Bright(int f, int v) {
  if (f == 0) return 0;
  if (f == 255) return 255;
  return f < 128 ? (f * v) >> 7 : v + (((f - 128) * (255 - v)) >> 7);
}
int Ramp(int r, int v) { return std::clamp(v - 2 * r + 255, 0, 255); }
int Wave(int a, int p) { return static_cast<int>(std::trunc(std::sin(p * 2 * 3.14159265358979323846 / 128) * a * 4 + 128)); }

TEST(TransitionTest, TablesFollowTheirFormulas) {
  BuildTransitionTables();
  for (int a = 0; a < 32; ++a) {
    for (int p = 0; p < 128; ++p) ASSERT_EQ(WaveEntry(a, p), Wave(a, p)) << a << " " << p;
  }
  for (int r = 0; r < 256; r += 5) {
    for (int v = 0; v < 256; ++v) ASSERT_EQ(RampEntry(r, v), Ramp(r, v));
  }
  std::uint32_t state = 127;
  for (int i = 0; i < 127; ++i) {
    state = state * 214013u + 2531011u;
    ASSERT_EQ(JitterEntry(i), ((state >> 16) & 0x7FFF) & 0xFF) << i;
  }
  EXPECT_EQ(JitterEntry(127), 0);
}

// The displayed pixel (channel c) that a soft effect's frame i gives at (x, y), from the
// source's frames 0-3 and the old picture; before is the displayed pixel before that frame.
using SoftExpected = std::function<int(const TransitionEngine&, int i, int x, int y, int c, int before)>;

TEST(TransitionTest, SoftEffectsBlendThroughTheMaskPixelForPixel) {
  auto F = [](const TransitionEngine& e, int k, int x, int y, int c) { return int{e.Src(x, y + k * kH, c)}; };
  auto M = [&](const TransitionEngine& e, int x, int y) { return F(e, 3, x, y, 0); };
  struct Case {
    int type;
    std::vector<int> frames;
    SoftExpected at;
    int final_frame;  // N of the final blend
    int blends;       // final blends after the effect
  };
  const Case cases[] = {
      {101, {0, 5, 20}, [&](auto& e, int f, int x, int y, int c, int) {
         const int old = F(e, 1, x, y, c), m = M(e, x, y);
         if (m == 255) return old;
         return int{Masked(F(e, 2, x, y, c), old, std::clamp(2 * (x - 16 * (f + 1)), 0, 255))};
       }, 2, 2},
      {102, {0, 5, 20}, [&](auto& e, int f, int x, int y, int c, int) {
         const int old = F(e, 1, x, y, c), m = M(e, x, y);
         if (m == 255) return old;
         return int{Masked(F(e, 2, x, y, c), old, Ramp(std::clamp(16 * (f + 1) - (kW - 1 - x), 0, 255), m))};
       }, 2, 2},
      {103, {0, 3}, [&](auto& e, int f, int x, int y, int c, int before) {
         const int m = M(e, x, y);
         if (y % 16 != f || m == 255) return before;
         return int{Masked(F(e, 2, x, y, c), before, m)};
       }, 2, 2},
      {104, {0, 6}, [&](auto& e, int f, int x, int y, int c, int before) {
         const int m = M(e, x, y);
         if ((y % 16 != 7 - f && y % 16 != 8 + f) || m == 255) return before;
         return int{Masked(F(e, 2, x, y, c), before, m)};
       }, 2, 2},
      {106, {0, 7, 20}, [&](auto& e, int f, int x, int y, int c, int) {
         const int a = f < 16 ? 2 * f : 63 - 2 * f;
         const int s = Wave(a, (8 * f + y) % 128) - 128;
         const int sx = x - std::max(0, s) + std::max(0, -s);
         const int old = F(e, 1, x, y, c);
         if (x < std::max(0, s) || x >= std::max(0, s) + kW - std::abs(s)) return old;
         const int m = M(e, sx, y);
         if (m == 255) return old;
         return int{Masked(F(e, 2, sx, y, c), old, Bright(255 - 4 * f, m))};
       }, 2, 2},
      {107, {0}, [&](auto& e, int, int x, int y, int c, int) {
         const int old = F(e, 1, x, y, c);
         if (y < 128) return old;
         const int m = M(e, x, y - 128);
         return m == 255 ? old : int{Masked(F(e, 2, x, y - 128, c), old, 255)};
       }, 2, 2},
      {108, {0, 9, 31}, [&](auto& e, int f, int x, int y, int c, int) {
         const int a = f < 16 ? 2 * f : 63 - 2 * f;
         const int level = std::clamp((Wave(a, (8 * f + y) % 128) - 128) / 4 - 4 * f + 255, 0, 255);
         const int old = F(e, 1, x, y, c), m = M(e, x, y);
         return m == 255 ? old : int{Masked(F(e, 2, x, y, c), old, Bright(level, m))};
       }, 2, 2},
      {109, {0, 8, 17}, [&](auto& e, int f, int x, int y, int c, int) {
         const int old = F(e, 1, x, y, c), m = F(e, 2, x, y, 0);
         return m == 255 ? old : int{Masked(F(e, 0, x, y, c), old, Ramp(15 * f, m))};
       }, 0, 0},
      {111, {0, 17, 20, 30}, [&](auto& e, int k, int x, int y, int c, int) {
         const int full = 16 * k - 256;
         const int old = F(e, 1, x, y, c);
         if (y < full) return F(e, 2, x, y, c);
         const int level = std::max(256 - 16 * k, 0) + (y - std::max(full, 0));
         if (level > 255 || M(e, x, y) == 255) return old;
         return int{Masked(F(e, 2, x, y, c), old, level)};
       }, 2, 3},
  };
  for (const Case& c : cases) {
    TransitionEngine e(24, 4 * kH);
    // A mask with every kind of value: 255 (keep), 0 and everything between.
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        std::uint8_t* m = Window(5).picture.At(x, y + 3 * kH);
        m[0] = (x + y) % 5 == 0 ? 255 : (x * 3 + y) % 7 == 0 ? 0 : Noise(99, x, y);
        std::uint8_t* rule = Window(5).picture.At(x, y + 2 * kH);  // 109 reads frame 2 as its mask
        if (c.type == 109 && x % 11 == 0) rule[0] = 255;
      }
    }
    std::map<int, std::vector<std::uint8_t>> pictures;
    e.Run(c.type, [&](int f) { pictures[f] = Copy(Window(0).picture); });
    std::vector<std::uint8_t> before = e.old;
    const std::int32_t stride = Window(0).picture.stride;
    for (int i = 0; i < 64; ++i) {
      if (!pictures.count(i)) continue;
      const bool checked = std::find(c.frames.begin(), c.frames.end(), i) != c.frames.end();
      for (int y = 0; y < kH && checked; ++y) {
        for (int x = 0; x < kW; ++x) {
          for (int ch = 0; ch < 3; ++ch) {
            const std::size_t at = static_cast<std::size_t>(y) * stride + 3 * x + ch;
            ASSERT_EQ(pictures[i][at], c.at(e, i, x, y, ch, before[at]))
                << "type " << c.type << " frame " << i << " at " << x << "," << y << " channel " << ch;
          }
        }
      }
      before = pictures[i];
    }
    for (int f : c.frames) {
      ASSERT_TRUE(pictures.count(f)) << "type " << c.type << " frame " << f;
      // What was drawn was shown.
      const platform::CapturedFrame& shown = e.frames[f];
      ASSERT_EQ(std::memcmp(shown.bgr.data() + 3 * kW * 5, pictures[f].data() + stride * 5, 3 * kW), 0) << c.type;
    }
    // The final blends over the effect's end, then the final picture, frame 0.
    if (c.blends > 0) {
      std::vector<std::uint8_t> end = before;
      if (c.type >= 106 && c.type <= 108) {
        for (int y = 0; y < kH; ++y) {
          for (int x = 0; x < 3 * kW; ++x) end[static_cast<std::size_t>(y) * stride + x] = F(e, 1, x / 3, y, x % 3);
        }
      }
      for (int n = 0; n < c.blends; ++n) {
        for (int y = 0; y < kH; ++y) {
          for (int x = 0; x < kW; ++x) {
            const int m = M(e, x, y);
            for (int ch = 0; ch < 3 && m < 255; ++ch) {
              std::uint8_t& d = end[static_cast<std::size_t>(y) * stride + 3 * x + ch];
              d = Masked(F(e, c.final_frame, x, y, ch), d, m);
            }
          }
        }
      }
      ASSERT_TRUE(pictures.count(-1)) << c.type;
      EXPECT_EQ(pictures[-1], end) << "type " << c.type << " after the final blends";
    }
    for (int y = 0; y < kH; ++y) {
      ASSERT_EQ(std::memcmp(Window(0).picture.At(0, y), Window(5).picture.At(0, y), 3 * kW), 0) << c.type << " row " << y;
      ASSERT_EQ(std::memcmp(platform::HeadlessFrame(e.host(), 0)->bgr.data() + 3 * kW * y, Window(5).picture.At(0, y), 3 * kW), 0)
          << c.type << " shown, row " << y;
    }
  }
}

TEST(TransitionTest, PicturesThatDoNotFitAreCopiedPlainly) {
  // An 8-bit screen cannot take a soft effect, a source of one screen not four frames: the
  // effect is left out and the whole source copied; no write outside a picture.
  for (const auto& [depth, height] : {std::pair{8, 4 * kH}, std::pair{24, kH}}) {
    TransitionEngine e(depth, height);
    e.Run(106);
    EXPECT_TRUE(e.frames.empty());
    for (int y = 0; y < kH; y += 5) {
      ASSERT_EQ(std::memcmp(Window(0).picture.At(0, y), Window(5).picture.At(0, y), static_cast<std::size_t>(kW) * depth / 8), 0);
    }
  }
}

TEST(TransitionTest, VerticalScrollWalksTheSourceAndEndsOnItsLastRows) {
  TransitionEngine e(8, 2 * kH);
  std::vector<int> offsets;
  test::ImageBuilder b;
  b.Op(0x300, {test::Byte(2), V(0), V(5), V(0x10014), V(30), V(2 * kH)});  // interval 20 ms
  testing::End(b);
  WatchTransitionFrames([&](int f) {
    const platform::CapturedFrame& shown = *platform::HeadlessFrame(e.host(), 0);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) ASSERT_EQ(FrameIndex(shown, x, y), e.Src(x, y + 30 * f)) << f;
    }
    offsets.push_back(f);
  });
  const std::uint32_t start = e.host().Millis();
  e.test::Engine::Run(b.bytes(), 1);
  WatchTransitionFrames(nullptr);
  EXPECT_EQ(offsets, (std::vector<int>{0, 1, 2, 3, 4}));  // (240 - 120) / 30 + 1 frames
  EXPECT_EQ(e.host().Millis() - start, 5u * 20u + frame::kTickMs);
  for (int y = 0; y < kH; ++y) ASSERT_EQ(Window(0).picture.At(9, y)[0], e.Src(9, y + kH));
}

}  // namespace
}  // namespace graphics
