// The copies on an 800 x 600 picture, beside memcpy of the same bytes and pixman doing the
// nearest operation.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graphics/blit.h"
#include "graphics/palette.h"
#include "graphics/window.h"
#include "platform/host.h"

namespace {

constexpr std::int32_t kW = 800, kH = 600;

struct Setup {
  std::unique_ptr<platform::Host> host;
  Setup() {
    host = platform::CreateHeadlessHost({});
    platform::SetActive(host.get());
    graphics::InitWindows(kW, kH);
    graphics::CreatePalette();
    graphics::BuildCopyTables();
    for (int n = 1; n <= 6; ++n) {
      graphics::GraphicWindow& w = graphics::Window(n);
      graphics::OpenWindow(w, 0, 0, 0, 0, kW, kH, 0, 0);
      if (n <= 3) graphics::CreatePicture(w, 24);
      std::uint32_t x = 12345u * static_cast<std::uint32_t>(n);
      for (auto& b : w.picture.pixels) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
      }
    }
  }
};
Setup& S() {
  static Setup s;
  return s;
}

void SetBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// --- 24-bit plain copy ---
void BM_Memcpy24(benchmark::State& state) {
  S();
  std::vector<std::uint8_t> a(kW * 3 * kH, 1), b(kW * 3 * kH);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
  SetBytes(state, a.size());
}
BENCHMARK(BM_Memcpy24);

void BM_CopyRect24(benchmark::State& state) {
  S();
  for (auto _ : state) {
    graphics::CopyRect(0, -1, false, graphics::Window(1), 0, 0, kW, kH, graphics::Window(2), 0, 0, false);
    benchmark::ClobberMemory();
  }
  SetBytes(state, kW * 3 * kH);
}
BENCHMARK(BM_CopyRect24);

void BM_PixmanSrc24(benchmark::State& state) {
  S();
  std::vector<std::uint32_t> a(kW * 3 * kH / 4 + 1, 1), b(a.size());
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_r8g8b8, kW, kH, a.data(), kW * 3);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r8g8b8, kW, kH, b.data(), kW * 3);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  SetBytes(state, kW * 3 * kH);
}
BENCHMARK(BM_PixmanSrc24);

// --- keyed 8-bit copy; arg: 0 random bytes, 1 every other pixel the key, 2 all key ---
void FillKeyPattern(graphics::Picture& p, int pattern) {
  std::uint32_t x = 99;
  for (std::size_t i = 0; i < p.pixels.size(); ++i) {
    x = x * 1103515245u + 12345u;
    const std::uint8_t r = static_cast<std::uint8_t>(x >> 16);
    p.pixels[i] = pattern == 0 ? r : pattern == 1 ? (i % 2 ? 0 : r | 1) : 0;
  }
}

void BM_Memcpy8(benchmark::State& state) {
  S();
  std::vector<std::uint8_t> a(kW * kH, 1), b(kW * kH);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
  SetBytes(state, a.size());
}
BENCHMARK(BM_Memcpy8);

void BM_CopyRectKeyed8(benchmark::State& state) {
  S();
  FillKeyPattern(graphics::Window(4).picture, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    graphics::CopyRect(0, 0, false, graphics::Window(4), 0, 0, kW, kH, graphics::Window(5), 0, 0, false);
    benchmark::ClobberMemory();
  }
  SetBytes(state, kW * kH);
}
BENCHMARK(BM_CopyRectKeyed8)->Arg(0)->Arg(1)->Arg(2);

// pixman has no colour key; the nearest is OVER of an 8-bit alpha picture (0 = transparent).
void BM_PixmanOverA8(benchmark::State& state) {
  S();
  FillKeyPattern(graphics::Window(4).picture, static_cast<int>(state.range(0)));
  graphics::Picture& s = graphics::Window(4).picture;
  graphics::Picture& d = graphics::Window(6).picture;
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8, kW, kH, reinterpret_cast<std::uint32_t*>(s.pixels.data()), s.stride);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8, kW, kH, reinterpret_cast<std::uint32_t*>(d.pixels.data()), d.stride);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  SetBytes(state, kW * kH);
}
BENCHMARK(BM_PixmanOverA8)->Arg(0)->Arg(1)->Arg(2);

// --- blend copy (copy library 19: A + blend[level][B - A]) ---
void BM_BlendCopy24(benchmark::State& state) {
  S();
  const std::uint8_t levels[3] = {200, 100, 30};
  graphics::Picture& a = graphics::Window(1).picture;
  graphics::Picture& b = graphics::Window(2).picture;
  graphics::Picture& d = graphics::Window(3).picture;
  for (auto _ : state) {
    for (std::int32_t y = 0; y < kH; ++y) graphics::BlendRow24(d.Row(y), a.Row(y), b.Row(y), kW, levels);
    benchmark::ClobberMemory();
  }
  SetBytes(state, kW * 3 * kH);
}
BENCHMARK(BM_BlendCopy24);

// The same blend as a plain table loop, for comparison.
void BM_BlendTableLoop24(benchmark::State& state) {
  S();
  const std::uint8_t levels[3] = {200, 100, 30};
  graphics::Picture& a = graphics::Window(1).picture;
  graphics::Picture& b = graphics::Window(2).picture;
  graphics::Picture& d = graphics::Window(3).picture;
  for (auto _ : state) {
    for (std::int32_t y = 0; y < kH; ++y) {
      const std::uint8_t* pa = a.Row(y);
      const std::uint8_t* pb = b.Row(y);
      std::uint8_t* out = d.Row(y);
      for (std::int32_t i = 0; i < 3 * kW; ++i) {
        out[i] = static_cast<std::uint8_t>(pa[i] + graphics::BlendDelta(levels[i % 3], pb[i] - pa[i]));
      }
    }
    benchmark::ClobberMemory();
  }
  SetBytes(state, kW * 3 * kH);
}
BENCHMARK(BM_BlendTableLoop24);

void BM_BrightnessCopy24(benchmark::State& state) {
  S();
  const std::uint8_t factors[3] = {200, 100, 128};
  graphics::Picture& a = graphics::Window(1).picture;
  graphics::Picture& d = graphics::Window(3).picture;
  for (auto _ : state) {
    for (std::int32_t y = 0; y < kH; ++y) graphics::BrightnessRow24(d.Row(y), a.Row(y), kW, factors);
    benchmark::ClobberMemory();
  }
  SetBytes(state, kW * 3 * kH);
}
BENCHMARK(BM_BrightnessCopy24);

// pixman's OVER of a 32-bit picture through a constant mask: its nearest blend.
void BM_PixmanOverMask8888(benchmark::State& state) {
  S();
  std::vector<std::uint32_t> a(kW * kH, 0x80402010u), b(kW * kH, 0x10203040u);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, a.data(), kW * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, b.data(), kW * 4);
  pixman_color_t half{0x8000, 0x8000, 0x8000, 0x8000};
  pixman_image_t* mask = pixman_image_create_solid_fill(&half);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  pixman_image_unref(mask);
  SetBytes(state, kW * 4 * kH);
}
BENCHMARK(BM_PixmanOverMask8888);

}  // namespace
