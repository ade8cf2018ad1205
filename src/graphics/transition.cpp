// The pattern reveal, the copy-pattern table and the transition library.
#include "graphics/transition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "base/error.h"
#include "graphics/blit.h"
#include "graphics/commands.h"
#include "graphics/operands.h"
#include "graphics/palette.h"
#include "graphics/screen.h"
#include "platform/host.h"
#include "platform/text_codec.h"
#include "script/machine.h"
#include "script/variables.h"

namespace graphics {
namespace {

constexpr int kFirstSet = 2, kLastSet = 17, kSetCount = kLastSet - kFirstSet + 1;
constexpr std::int32_t kRevealWaitVariable = 1024;

using PatternSet = std::array<std::uint8_t, 64>;  // entry k is bytes 8k .. 8k + 7

constexpr PatternSet kStartSet = {
    0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18,  //
    0x3C, 0x18, 0x00, 0x00, 0x00, 0x00, 0x18, 0x3C,  //
    0x7E, 0x3C, 0x18, 0x00, 0x00, 0x18, 0x3C, 0x7E,  //
    0x7E, 0x7E, 0x3C, 0x00, 0x00, 0x3C, 0x7E, 0x7E,  //
    0xFF, 0x7E, 0x3C, 0x18, 0x18, 0x3C, 0x7E, 0xFF,  //
    0xFF, 0xFF, 0x7E, 0x3C, 0x3C, 0x7E, 0xFF, 0xFF,  //
    0xFF, 0xFF, 0xFF, 0x7E, 0x7E, 0xFF, 0xFF, 0xFF,  //
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

struct Reveal {
  bool running = false;
  bool is_copy = false;               // copy (state 3) or fill (state 2)
  int pattern = 0;                    // 1 built in, 2-17 a set of the table
  int step = 1;                       // the next step to draw, 1-8
  std::int32_t ticks = 0;             // ticks since the last step
  GraphicWindow* dest = nullptr;      // the window drawn into
  Rect rect;                          // the rectangle as given (phases count from its corner)
  std::uint8_t bgr[3] = {0, 0, 0};    // fill colour of a 24-bit picture
  std::uint8_t index = 0;             // fill colour of an 8-bit picture
  const GraphicWindow* source = nullptr;  // copy: where the pixels come from
  std::int32_t sx = 0, sy = 0;        // copy: the source's corner matching rect's
  CopyKey key;                        // copy: its transparent colour
};

struct Tables {
  std::array<std::array<std::uint8_t, 128>, 32> wave{};   // [amplitude][phase]
  std::array<std::array<std::uint8_t, 256>, 256> ramp{};  // [row][value]
  std::array<std::uint8_t, 128> jitter{};
  bool built = false;
};

struct Transitions {
  std::array<PatternSet, kSetCount> sets{};  // set n is sets[n - 2]
  Reveal reveal;                             // the one pattern reveal
  std::int32_t width = 0, height = 0;        // screen size snapshot (sub-command 0)
  bool input_seen = false;                   // a key or button message came during an effect
  std::function<void(int)> watcher;          // told of every drawn frame (tests)
};
Transitions s_fx;
Tables s_tables;

struct Messages {
  std::string get_failed, set_failed;
};
const Messages& Text() {
  static const Messages m{platform::Utf8ToSjis("GetCopyPat に失敗しました"),
                          platform::Utf8ToSjis("SetCopyPat に失敗しました")};
  return m;
}

// --- reveal ---

bool PatternBit(int pattern, int step, std::int32_t r, std::int32_t c, std::int32_t height) {
  if (pattern == 1) {
    const std::int32_t n = height - r;
    const std::int32_t base = (n & 2) | ((n & 1) << 2);
    return ((base + c) & 7) == step - 1;
  }
  const PatternSet& set = s_fx.sets[static_cast<std::size_t>(pattern - kFirstSet)];
  const std::uint8_t row = set[static_cast<std::size_t>(8 * (step - 1) + (8 - (r & 7)) % 8)];
  return (row >> (7 - (c & 7))) & 1;
}

void DrawRevealStep(Reveal& rv) {
  GraphicWindow& dest = *rv.dest;
  if (!dest.Exists()) return;
  Picture& dp = dest.picture;
  // Clipped again at every step: the pictures may have been replaced meanwhile.
  Origin d{&dp, rv.rect.x, rv.rect.y};
  std::int32_t w = rv.rect.w, h = rv.rect.h;
  Origin s{rv.source ? &rv.source->picture : nullptr, rv.sx, rv.sy};
  const bool clipped = rv.is_copy ? ClipTogether(w, h, {&s, &d}) : ClipTogether(w, h, {&d});
  if (clipped && !(rv.is_copy && s.picture->depth == 24 && dp.depth == 8)) {
    const std::int32_t c0 = d.x - rv.rect.x, r0 = d.y - rv.rect.y;
    for (std::int32_t j = 0; j < h; ++j) {
      for (std::int32_t i = 0; i < w; ++i) {
        if (!PatternBit(rv.pattern, rv.step, r0 + j, c0 + i, rv.rect.h)) continue;
        if (rv.is_copy) {
          CopyPixel(rv.key, *s.picture, s.x + i, s.y + j, dp, d.x + i, d.y + j);
        } else if (dp.depth == 8) {
          *dp.At(d.x + i, d.y + j) = rv.index;
        } else {
          std::memcpy(dp.At(d.x + i, d.y + j), rv.bgr, 3);
        }
      }
    }
  }
  PresentRect(dest, rv.rect.x, rv.rect.y, rv.rect.w, rv.rect.h);
}

// --- transitions: pacing and input ---

bool IsInputMessage(const platform::Event& e) {
  using platform::EventKind;
  return e.kind == EventKind::KeyDown || e.kind == EventKind::KeyUp || e.kind == EventKind::MouseDown ||
         e.kind == EventKind::MouseUp;
}

// Takes the host's waiting events: key and button messages are noted (and dropped, as the
// flush at the effect's end would); every other event waits for the main loop.
void PumpEvents() {
  platform::Host& host = platform::Active();
  platform::Event e;
  while (host.PollEvent(e)) {
    if (IsInputMessage(e)) {
      s_fx.input_seen = true;
    } else {
      platform::DeferEvent(e);
    }
  }
}

bool InputWaiting() {
  PumpEvents();
  return s_fx.input_seen;
}

bool Reached(std::uint32_t target) {
  return static_cast<std::int32_t>(platform::Active().Millis() - target) >= 0;
}

// Waits, presenting and pumping events, until the clock reaches `target`.
void WaitClock(std::uint32_t target) {
  platform::Host& host = platform::Active();
  while (!Reached(target)) {
    host.WaitUntil(target);
    PumpEvents();
  }
}

// Waits `ms`, stopping early for input when `abortable`; false when stopped.
bool WaitFor(std::uint32_t ms, bool abortable) {
  platform::Host& host = platform::Active();
  const std::uint32_t target = host.Millis() + ms;
  while (!Reached(target)) {
    host.WaitUntil(target);
    if (abortable && InputWaiting()) return false;
    PumpEvents();
  }
  return true;
}

void Watch(int frame) {
  if (s_fx.watcher) s_fx.watcher(frame);
}

// Runs `count` frames `interval` ms apart. draw(first, last) draws frame `last` and covers
// the frames first .. last - 1 that were too late to be drawn. False when input stopped it.
template <class Draw>
bool RunFrames(int count, std::uint32_t interval, bool abortable, Draw draw) {
  platform::Host& host = platform::Active();
  std::uint32_t previous = host.Millis();
  int first_undrawn = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t deadline = previous + interval;
    if (static_cast<std::int32_t>(host.Millis() - deadline) <= 0) {
      draw(first_undrawn, i);
      first_undrawn = i + 1;
      Watch(i);
      WaitClock(deadline);
    }
    previous = deadline;
    if (abortable && InputWaiting()) return false;
  }
  return true;
}

// --- transitions: drawing ---

struct Run {
  GraphicWindow& shown;
  GraphicWindow& source;
  std::int32_t W, H;

  // The source's rectangle into the same place of the displayed picture.
  void Copy(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const {
    CopyRect(0, -1, false, source, x, y, w, h, shown, x, y, false);
  }
  void CopyTo(std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy) const {
    CopyRect(0, -1, false, source, sx, sy, w, h, shown, dx, dy, false);
  }
  // Presents from the displayed picture.
  void Show(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const {
    PresentZoomed(shown, x, y, w, h, shown, x, y);
  }
  void ShowAll() const { Show(0, 0, W, H); }
  // Presents the source's pixels at the same place, the displayed picture unchanged.
  void ShowSource(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const {
    PresentZoomed(shown, x, y, w, h, source, x, y);
  }
};

// The spiral's tiles (16 x 12 of 40 x 40), clockwise from the top-left, walking inwards.
std::vector<std::pair<int, int>> SpiralTiles() {
  std::vector<std::pair<int, int>> tiles;
  int left = 0, top = 0, right = 15, bottom = 11;
  while (left <= right && top <= bottom) {
    for (int x = left; x <= right; ++x) tiles.emplace_back(x, top);
    ++top;
    for (int y = top; y <= bottom; ++y) tiles.emplace_back(right, y);
    --right;
    if (top <= bottom) {
      for (int x = right; x >= left; --x) tiles.emplace_back(x, bottom);
      --bottom;
    }
    if (left <= right) {
      for (int y = bottom; y >= top; --y) tiles.emplace_back(left, y);
      ++left;
    }
  }
  return tiles;
}

void RunBandEffect(int type, const Run& r) {
  const std::int32_t W = r.W, H = r.H;
  switch (type) {
    case 1:
      RunFrames(20, 20, true, [&](int first, int last) { r.ShowSource(0, 24 * first, W, 24 * (last - first + 1)); });
      break;
    case 2:
      RunFrames(20, 20, true, [&](int first, int last) {
        r.Copy(32 * first, 0, 32 * (last - first + 1), H);
        r.Show(32 * first, 0, 32 * (last - first + 1), H);
      });
      break;
    case 3:
      RunFrames(20, 20, true, [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
          r.ShowSource(0, H / 2 + 12 * i, W, 12);
          r.ShowSource(0, H / 2 - 12 - 12 * i, W, 12);
        }
      });
      break;
    case 4:
      RunFrames(20, 20, true, [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
          r.Copy(W / 2 + 16 * i, 0, 16, H);
          r.Copy(W / 2 - 16 - 16 * i, 0, 16, H);
        }
        for (std::int32_t x = 0; x < W; x += 32) r.Show(x, 0, 32, H);
      });
      break;
    case 5: {
      const std::vector<std::pair<int, int>> tiles = SpiralTiles();
      RunFrames(static_cast<int>(tiles.size()), 5, true, [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
          const auto [tx, ty] = tiles[static_cast<std::size_t>(i)];
          r.Copy(40 * tx, 40 * ty, 40, 40);
          r.Show(40 * tx, 40 * ty, 40, 40);
        }
      });
      break;
    }
    case 6:
      RunFrames(20, 20, true, [&](int, int last) {
        r.Copy(0, 0, 32 * (last + 1), H);
        r.ShowAll();
      });
      break;
    case 7:
      RunFrames(20, 40, true, [&](int, int last) {
        const std::int32_t w = 16 * (last + 1), h = 12 * (last + 1);
        r.CopyTo(0, 0, w, h, 0, H / 2 - h);
        r.CopyTo(W - w, 0, w, h, W - w, H / 2 - h);
        r.CopyTo(0, H - h, w, h, 0, H / 2);
        r.CopyTo(W - w, H - h, w, h, W - w, H / 2);
        r.ShowAll();
      });
      break;
    case 8:
      RunFrames(12, 30, true, [&](int, int last) {
        for (std::int32_t band = 0; band < std::min<std::int32_t>(480, H); band += 24) r.ShowSource(0, band, W, 2 * last);
      });
      break;
    case 9:
      RunFrames(16, 40, true, [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
          for (std::int32_t y = i; y < H; y += 16) r.Copy(0, y, W, 1);
        }
        r.ShowAll();
      });
      break;
    case 10:
    case 11:
    case 15: {
      // Column (band) k receives 2 more pixels (rows) each frame from the frame the front
      // reaches it, up to its full 20.
      const bool across = type != 11;
      const int frames = type == 11 ? 42 : 48;
      const std::uint32_t interval = type == 11 ? 20 : 25;
      RunFrames(frames, interval, type != 15, [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
          for (int k = std::max(0, i - 9); k <= i; ++k) {
            const std::int32_t n = std::min(2 * (i - k + 1), 20);
            if (across) {
              r.Copy(20 * k, 0, n, H);
            } else {
              r.Copy(0, 20 * k, W, n);
            }
          }
        }
        const std::int32_t from = 20 * std::max(0, first - 9), to = 20 * (last + 1);
        if (across) {
          r.Show(from, 0, to - from, H);
        } else {
          r.Show(0, from, W, to - from);
        }
      });
      break;
    }
    case 12:
      if (r.shown.Exists()) {
        std::fill(r.shown.picture.pixels.begin(), r.shown.picture.pixels.end(), 0);
      }
      r.CopyTo(0, H, W, H - 40, 0, 40);
      r.ShowAll();
      Watch(0);
      WaitFor(10, false);
      r.CopyTo(0, H, W, H, 0, 0);
      r.ShowAll();
      Watch(1);
      break;
    case 13:
      RunFrames(60, 20, true, [&](int, int last) {
        for (std::int32_t j = 0; 2 * j < H; ++j) {
          const std::int32_t behind = std::abs(2 * j - H / 2);
          const std::int32_t width = std::clamp<std::int32_t>(16 * (last + 1) - behind, 0, W);
          if (width == 0) continue;
          r.Copy(0, 2 * j, width, 1);
          r.Copy(W - width, 2 * j + 1, width, 1);
        }
        r.ShowAll();
      });
      break;
    case 14:
      if (RunScroll(r.shown, r.source, 55, 2, 2 * H) && WaitFor(1000, true)) {
        RunScroll(r.shown, r.source, 55, -8, 2 * H);
      }
      break;
    case 16: {
      // The rows fill from the left, each with its own head start; drawn as often as the
      // clock allows a 10 ms step.
      if (!r.shown.Exists() || !r.source.Exists()) break;
      Picture& dp = r.shown.picture;
      const Picture& sp = r.source.picture;
      const std::int32_t rows = std::min({H, dp.height, sp.height});
      const std::int64_t row_bytes = sp.stride;
      const std::int64_t room = std::min(dp.stride, sp.stride);
      platform::Host& host = platform::Active();
      const std::uint32_t start = host.Millis();
      for (int frame = 0;; ++frame) {
        const std::uint32_t elapsed = host.Millis() - start;
        if (elapsed >= 500) break;
        const std::int64_t n = std::int64_t{elapsed} * row_bytes / 500;
        for (std::int32_t y = 0; y < rows; ++y) {
          const std::int64_t bytes = std::min({n + 3 * s_tables.jitter[static_cast<std::size_t>(y % 128)], row_bytes, room});
          std::memcpy(dp.Row(y), sp.Row(y), static_cast<std::size_t>(bytes));
        }
        r.ShowAll();
        Watch(frame);
        if (!WaitFor(10, true)) break;
      }
      break;
    }
    case 17:
      if (r.shown.Exists() && r.source.Exists()) {
        Picture& dp = r.shown.picture;
        const Picture& sp = r.source.picture;
        const std::int32_t rows = std::min({H, dp.height, sp.height});
        const std::int64_t bytes = std::min<std::int64_t>({std::int64_t{W} * dp.BytesPerPixel(), dp.stride, sp.stride});
        for (std::int32_t y = 0; y < rows; ++y) {
          for (std::int64_t i = 0; i < bytes; ++i) dp.Row(y)[i] = static_cast<std::uint8_t>(~sp.Row(y)[i]);
        }
      }
      r.ShowAll();
      Watch(0);
      break;
    default:
      break;
  }
}

// --- the 24-bit soft effects ---
//
// Every pixel is the masked blend new - blend[level][new - old] (blend[l][d] = trunc(d * l /
// 256)), worked out per row: each pixel's level goes into a lane per byte, 256 standing for
// "keep the old pixel" (mask 255), and one vector pass blends the row.

constexpr std::uint16_t kKeepOld = 256;

struct Soft {
  const Run& r;
  Picture& dp;
  const Picture& sp;
  mutable std::vector<std::uint16_t> lanes;  // one level per byte of a row

  const std::uint8_t* Frame(int k, std::int32_t x, std::int32_t y) const { return sp.At(x, y + k * r.H); }
  std::size_t RowBytes() const { return static_cast<std::size_t>(r.W) * 3; }
  void CopyFrame(int k) const {
    for (std::int32_t y = 0; y < r.H; ++y) std::memcpy(dp.At(0, y), Frame(k, 0, y), RowBytes());
  }
  void SetLevel(std::int32_t x, int level) const {
    std::uint16_t* at = lanes.data() + 3 * x;
    at[0] = at[1] = at[2] = static_cast<std::uint16_t>(level);
  }
  // Row y of the displayed picture := frame `fresh` over `old` (a row of frame 1 or the
  // displayed row itself), each pixel at level(x, m) with m its mask byte from `mask_frame`.
  template <class Level>
  void BlendRow(std::int32_t y, int fresh, const std::uint8_t* old, int mask_frame, Level level) const {
    const std::uint8_t* mask = Frame(mask_frame, 0, y);
    for (std::int32_t x = 0; x < r.W; ++x) {
      const int m = mask[3 * x];
      SetLevel(x, m == 255 ? kKeepOld : level(x, m));
    }
    BlendBytesByLevel(dp.At(0, y), Frame(fresh, 0, y), old, lanes.data(), RowBytes());
  }
  template <class Level>
  void BlendOverOld(std::int32_t y, Level level) const { BlendRow(y, 2, Frame(1, 0, y), 3, level); }
  template <class Level>
  void BlendInPlace(std::int32_t y, Level level) const { BlendRow(y, 2, dp.At(0, y), 3, level); }
  void FinalBlend(int frame) const {
    for (std::int32_t y = 0; y < r.H; ++y) BlendRow(y, frame, dp.At(0, y), 3, [](std::int32_t, int m) { return m; });
  }
  // The wave's shift of row y in frame f: wave[a][(8f + y) % 128] - 128.
  static std::int32_t WaveShift(int f, std::int32_t y) {
    const int a = f < 16 ? 2 * f : 63 - 2 * f;
    return std::int32_t{s_tables.wave[static_cast<std::size_t>(a)][static_cast<std::size_t>((8 * f + y) & 127)]} - 128;
  }
};

bool SoftPicturesFit(const Run& r) {
  const Picture& dp = r.shown.picture;
  const Picture& sp = r.source.picture;
  return r.W > 0 && r.H > 0 && r.shown.Exists() && r.source.Exists() && dp.depth == 24 && sp.depth == 24 &&
         dp.width >= r.W && dp.height >= r.H && sp.width >= r.W && std::int64_t{sp.height} >= 4 * std::int64_t{r.H};
}

void RunSoftEffect(int type, const Run& r) {
  if (!SoftPicturesFit(r)) return;  // the whole-source copy at the end still runs
  const Soft s{r, r.shown.picture, r.source.picture, std::vector<std::uint16_t>(static_cast<std::size_t>(r.W) * 3)};
  const std::int32_t W = r.W, H = r.H;
  const auto by_mask = [](std::int32_t, int m) { return m; };
  int final_blends = 2, final_frame = 2;
  switch (type) {
    case 101:
      RunFrames(40, 20, true, [&](int, int f) {
        const std::int32_t front = 16 * (f + 1);
        for (std::int32_t y = 0; y < H; ++y) {
          s.BlendOverOld(y, [&](std::int32_t x, int) { return std::clamp(2 * (x - front), 0, 255); });
        }
        r.ShowAll();
      });
      break;
    case 102:
      RunFrames(40, 20, true, [&](int, int f) {
        const std::int32_t front = 16 * (f + 1);
        for (std::int32_t y = 0; y < H; ++y) {
          s.BlendOverOld(y, [&](std::int32_t x, int m) {
            const std::int32_t passed = std::clamp(front - (W - 1 - x), 0, 255);
            return int{s_tables.ramp[static_cast<std::size_t>(passed)][static_cast<std::size_t>(m)]};
          });
        }
        r.ShowAll();
      });
      break;
    case 103:
      RunFrames(16, 40, true, [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
          for (std::int32_t y = i; y < H; y += 16) s.BlendInPlace(y, by_mask);
        }
        r.ShowAll();
      });
      break;
    case 104:
      RunFrames(8, 80, true, [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
          for (std::int32_t band = 0; band < H; band += 16) {
            for (std::int32_t y : {band + 7 - i, band + 8 + i}) {
              if (y < H) s.BlendInPlace(y, by_mask);
            }
          }
        }
        r.ShowAll();
      });
      break;
    case 105:
      for (std::int32_t y = 0; y < H; ++y) {
        std::uint8_t* row = s.dp.At(0, y);
        for (std::int32_t i = 0; i < 3 * W; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
      }
      r.ShowAll();
      Watch(0);
      final_frame = 0;
      break;
    case 106:
      RunFrames(32, 20, true, [&](int, int f) {
        const int factor = 255 - 4 * f;
        for (std::int32_t y = 0; y < H; ++y) {
          // The span of frames 2 and 3 from x = max(0, -shift) lands at x = max(0, shift).
          const std::int32_t shift = Soft::WaveShift(f, y);
          const std::int32_t from = std::max(0, -shift), to = std::max(0, shift);
          const std::int32_t span = std::max(0, W - std::abs(shift));
          std::uint8_t* out = s.dp.At(0, y);
          const std::uint8_t* old = s.Frame(1, 0, y);
          const std::uint8_t* mask = s.Frame(3, 0, y);
          std::memcpy(out, old, s.RowBytes());
          for (std::int32_t i = 0; i < span; ++i) {
            const int m = mask[3 * (from + i)];
            s.SetLevel(i, m == 255 ? kKeepOld : Brightness(factor, m));
          }
          BlendBytesByLevel(out + 3 * to, s.Frame(2, from, y), old + 3 * to, s.lanes.data(), static_cast<std::size_t>(span) * 3);
        }
        r.ShowAll();
      });
      s.CopyFrame(1);
      break;
    case 107:
      RunFrames(1, 20, true, [&](int, int) {
        s.CopyFrame(1);
        for (std::int32_t y = 128; y < H; ++y) {
          const std::uint8_t* mask = s.Frame(3, 0, y - 128);
          for (std::int32_t x = 0; x < W; ++x) s.SetLevel(x, mask[3 * x] == 255 ? kKeepOld : Brightness(255, mask[3 * x]));
          BlendBytesByLevel(s.dp.At(0, y), s.Frame(2, 0, y - 128), s.dp.At(0, y), s.lanes.data(), s.RowBytes());
        }
        r.ShowAll();
      });
      s.CopyFrame(1);
      break;
    case 108:
      RunFrames(32, 20, true, [&](int, int f) {
        for (std::int32_t y = 0; y < H; ++y) {
          const std::size_t level = static_cast<std::size_t>(std::clamp(Soft::WaveShift(f, y) / 4 - 4 * f + 255, 0, 255));
          s.BlendOverOld(y, [&](std::int32_t, int m) { return int{Brightness(static_cast<int>(level), m)}; });
        }
        r.ShowAll();
      });
      s.CopyFrame(1);
      break;
    case 109:
      RunFrames(18, 20, true, [&](int, int f) {
        const std::size_t t = static_cast<std::size_t>(15 * f);
        for (std::int32_t y = 0; y < H; ++y) {
          s.BlendRow(y, 0, s.Frame(1, 0, y), 2, [&](std::int32_t, int m) { return int{s_tables.ramp[t][static_cast<std::size_t>(m)]}; });
        }
        r.ShowAll();
      });
      s.CopyFrame(0);
      final_blends = 0;
      break;
    case 111:
      RunFrames(46, 20, true, [&](int, int k) {
        // Rows above F are the new frame, then a ramp of one level a row, then the old.
        const std::int32_t full = std::clamp(16 * k - 256, 0, H);
        for (std::int32_t y = 0; y < full; ++y) std::memcpy(s.dp.At(0, y), s.Frame(2, 0, y), s.RowBytes());
        int level = std::max(256 - 16 * k, 0);
        std::int32_t y = full;
        for (; y < H && level <= 255; ++y, ++level) s.BlendOverOld(y, [&](std::int32_t, int) { return level; });
        for (; y < H; ++y) std::memcpy(s.dp.At(0, y), s.Frame(1, 0, y), s.RowBytes());
        r.ShowAll();
      });
      final_blends = 3;
      break;
    default:
      final_blends = 0;  // 110 and above 111: the whole-source copy alone
      break;
  }
  for (int i = 0; i < final_blends; ++i) s.FinalBlend(final_frame);
  if (final_blends > 0 || type == 109) {
    r.ShowAll();
    if (final_blends > 0) Watch(-1);
  }
}

void Flush() {
  PumpEvents();
  platform::Active().KeyState(0x0D);  // read once, as the flush always did
  s_fx.input_seen = false;
}

}  // namespace

// --- copy patterns and the reveal ---

void ResetCopyPatterns() {
  s_fx.sets.fill(kStartSet);
  s_fx.reveal = {};
}

const std::uint8_t* CopyPatternSet(int set) {
  return set >= kFirstSet && set <= kLastSet ? s_fx.sets[static_cast<std::size_t>(set - kFirstSet)].data() : nullptr;
}

bool StartFillReveal(int pattern, GraphicWindow& record, Rect rect, const std::uint8_t bgr[3], std::uint8_t index) {
  if (pattern < 1 || pattern > kLastSet) return false;
  Reveal rv;
  rv.running = true;
  rv.pattern = pattern;
  rv.dest = &record;
  rv.rect = rect;
  std::memcpy(rv.bgr, bgr, 3);
  rv.index = index;
  s_fx.reveal = rv;
  return true;
}

bool StartCopyReveal(int pattern, std::int32_t key, bool key_is_rgb, const GraphicWindow& source, std::int32_t sx,
                     std::int32_t sy, std::int32_t w, std::int32_t h, GraphicWindow& dest, std::int32_t dx,
                     std::int32_t dy) {
  if (pattern < 1 || pattern > kLastSet) return false;
  // 24-bit into 8-bit is refused by the copy itself, with its message.
  if (source.Exists() && dest.Exists() && source.picture.depth == 24 && dest.picture.depth == 8) return false;
  Reveal rv;
  rv.running = true;
  rv.is_copy = true;
  rv.pattern = pattern;
  rv.dest = &dest;
  rv.rect = {dx, dy, w, h};
  rv.source = &source;
  rv.sx = sx;
  rv.sy = sy;
  rv.key = ResolveCopyKey(key, key_is_rgb, source.picture.depth);
  s_fx.reveal = rv;
  return true;
}

bool RevealRunning() { return s_fx.reveal.running; }

void RevealStep() {
  Reveal& rv = s_fx.reveal;
  if (!rv.running) {
    base::StatePop();  // the reveal was ended under its state
    return;
  }
  if (++rv.ticks <= script::GetVar(kRevealWaitVariable)) return;
  rv.ticks = 0;
  DrawRevealStep(rv);
  if (++rv.step > 8) {
    rv = {};
    base::StatePop();
  }
}

// --- transitions ---

void BuildTransitionTables() {
  if (s_tables.built) return;
  s_tables.built = true;
  for (int a = 0; a < 32; ++a) {
    for (int p = 0; p < 128; ++p) {
      s_tables.wave[static_cast<std::size_t>(a)][static_cast<std::size_t>(p)] =
          static_cast<std::uint8_t>(std::trunc(std::sin(p * 2 * std::numbers::pi / 128) * a * 4 + 128));
    }
  }
  for (int row = 0; row < 256; ++row) {
    for (int v = 0; v < 256; ++v) {
      s_tables.ramp[static_cast<std::size_t>(row)][static_cast<std::size_t>(v)] =
          static_cast<std::uint8_t>(std::clamp(v - 2 * row + 255, 0, 255));
    }
  }
  std::uint32_t state = 127;
  for (std::size_t i = 0; i < 127; ++i) {
    state = state * 214013u + 2531011u;
    s_tables.jitter[i] = static_cast<std::uint8_t>((state >> 16) & 0x7FFF);
  }
  s_tables.jitter[127] = 0;
}

std::uint8_t WaveEntry(int amplitude, int phase) {
  return s_tables.wave[static_cast<std::size_t>(amplitude & 31)][static_cast<std::size_t>(phase & 127)];
}
std::uint8_t RampEntry(int row, int value) {
  return s_tables.ramp[static_cast<std::size_t>(row & 255)][static_cast<std::size_t>(value & 255)];
}
std::uint8_t JitterEntry(int index) { return s_tables.jitter[static_cast<std::size_t>(index & 127)]; }

void SnapshotScreenSize() {
  s_fx.width = Window(0).width;
  s_fx.height = Window(0).height;
}

void RunTransition(int type, GraphicWindow& shown, GraphicWindow& source) {
  BuildTransitionTables();
  Flush();
  const Run r{shown, source, s_fx.width, s_fx.height};
  const bool depths_meet = !(source.Exists() && shown.Exists() && source.picture.depth == 24 && shown.picture.depth == 8);
  if (type >= 101) {
    RunSoftEffect(type, r);
  } else if (depths_meet) {
    RunBandEffect(type, r);
  }
  if (type != 12 && type != 17 && type != 109) {
    r.Copy(0, 0, r.W, r.H);
    r.ShowAll();
  } else if (type == 109 && !SoftPicturesFit(r)) {
    r.Copy(0, 0, r.W, r.H);
    r.ShowAll();
  }
  Flush();
}

bool RunScroll(GraphicWindow& shown, GraphicWindow& source, std::uint32_t interval, std::int32_t step,
               std::int32_t total) {
  const std::int32_t width = shown.picture.width, height = shown.picture.height;
  const std::int64_t span = std::int64_t{total} - height;
  // A step of 0 shows the first rows once.
  const std::int64_t frames = span < 0 ? 0 : step == 0 ? 1 : span / std::abs(std::int64_t{step}) + 1;
  const std::int64_t start = step >= 0 ? 0 : std::max<std::int64_t>(span, 0);
  auto offset = [&](std::int64_t i) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(start + i * step, 0, std::max<std::int64_t>(span, 0)));
  };
  const bool done = RunFrames(static_cast<int>(std::min<std::int64_t>(frames, 1 << 20)), interval, true,
                              [&](int, int last) { PresentZoomed(shown, 0, 0, width, height, source, 0, offset(last)); });
  const std::int32_t final_offset = offset(frames > 0 ? frames - 1 : 0);
  CopyRect(0, -1, false, source, 0, final_offset, width, height, shown, 0, 0, false);
  PresentZoomed(shown, 0, 0, width, height, shown, 0, 0);
  return done;
}

void WatchTransitionFrames(std::function<void(int frame)> watcher) { s_fx.watcher = std::move(watcher); }

void ResetTransitions() {
  s_fx.width = s_fx.height = 0;
  s_fx.input_seen = false;
  s_fx.watcher = nullptr;
  ResetCopyPatterns();
}

// --- commands ---
namespace cmd {
namespace {

constexpr int kCellsPerSet = 8;

// The 64 x 8 block of a set at (x, y) of an 8-bit picture; nullptr when it does not fit.
Picture* PatternBlock(GraphicWindow* record, std::int32_t set, std::int32_t x, std::int32_t y) {
  if (!record || !record->Exists() || record->picture.depth != 8 || set < kFirstSet || set > kLastSet) return nullptr;
  Picture& p = record->picture;
  if (x < 0 || y < 0 || std::int64_t{x} + 8 * kCellsPerSet > p.width || std::int64_t{y} + 8 > p.height) return nullptr;
  return &p;
}

script::Flow PatternFailed(const std::string& text) {
  base::ErrorBox(text, platform::box::kIconExclamation);
  base::StopProgram();
  return script::Flow::Stop;
}

}  // namespace

// 0x0B2 window, colour index, set, x, y: entry k's bit is 1 where the 8 x 8 block at
// (x + 8k, y) differs from the colour.
script::Flow GetCopyPat() {
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::int32_t colour = script::EvalValue(), set = script::EvalValue();
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  if (script::Faulted()) return script::Flow::Continue;
  const Picture* p = PatternBlock(record, set, x, y);
  if (!p) return PatternFailed(Text().get_failed);
  PatternSet& out = s_fx.sets[static_cast<std::size_t>(set - kFirstSet)];
  for (int k = 0; k < kCellsPerSet; ++k) {
    for (int j = 0; j < 8; ++j) {
      std::uint8_t bits = 0;
      for (int i = 0; i < 8; ++i) {
        bits = static_cast<std::uint8_t>(bits << 1 | (*p->At(x + 8 * k + i, y + j) != static_cast<std::uint8_t>(colour)));
      }
      out[static_cast<std::size_t>(8 * k + j)] = bits;
    }
  }
  return script::Flow::Continue;
}

// 0x0B3 window, colour index, set, x, y: adds colour + bit to every pixel of the set's
// blocks and shows them.
script::Flow SetCopyPat() {
  GraphicWindow* record = WindowOperand(script::EvalValue());
  const std::int32_t colour = script::EvalValue(), set = script::EvalValue();
  const std::int32_t x = script::EvalValue(), y = script::EvalValue();
  if (script::Faulted()) return script::Flow::Continue;
  Picture* p = PatternBlock(record, set, x, y);
  if (!p) return PatternFailed(Text().set_failed);
  const PatternSet& in = s_fx.sets[static_cast<std::size_t>(set - kFirstSet)];
  for (int k = 0; k < kCellsPerSet; ++k) {
    for (int j = 0; j < 8; ++j) {
      const std::uint8_t bits = in[static_cast<std::size_t>(8 * k + j)];
      for (int i = 0; i < 8; ++i) {
        std::uint8_t* px = p->At(x + 8 * k + i, y + j);
        *px = static_cast<std::uint8_t>(*px + colour + ((bits >> (7 - i)) & 1));
      }
    }
  }
  PresentRect(*record, x, y, 8 * kCellsPerSet, 8);
  return script::Flow::Continue;
}

// 0x06E sixteen values: pattern set 2 as sixteen little-endian words, two per entry.
script::Flow _set_copy_pattern_words() {
  PatternSet& set = s_fx.sets[0];
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint32_t word = static_cast<std::uint32_t>(script::EvalValue());
    for (std::size_t b = 0; b < 4; ++b) set[4 * i + b] = static_cast<std::uint8_t>(word >> (8 * b));
  }
  return script::Flow::Continue;
}

// extend00 0: the screen size of window 0 for the transitions; the tables.
script::Flow extend00_0() {
  BuildTransitionTables();
  SnapshotScreenSize();
  return script::Flow::Continue;
}

// extend00 1 type, displayed window, source window: one whole transition.
script::Flow extend00_1() {
  const std::int32_t type = script::EvalValue();
  GraphicWindow* shown = WindowOperand(script::EvalValue());
  GraphicWindow* source = shown ? WindowOperand(script::EvalValue()) : nullptr;
  if (shown && source) RunTransition(type, *shown, *source);
  return script::Flow::Continue;
}

// extend00 2 displayed window, source window, interval (low 16 bits), step, total height.
script::Flow extend00_2() {
  GraphicWindow* shown = WindowOperand(script::EvalValue());
  GraphicWindow* source = shown ? WindowOperand(script::EvalValue()) : nullptr;
  const std::uint32_t interval = static_cast<std::uint32_t>(script::EvalValue()) & 0xFFFF;
  const std::int32_t step = script::EvalValue(), total = script::EvalValue();
  if (!shown || !source) return script::Flow::Continue;
  BuildTransitionTables();
  Flush();
  RunScroll(*shown, *source, interval, step, total);
  Flush();
  return script::Flow::Continue;
}

}  // namespace cmd
}  // namespace graphics
