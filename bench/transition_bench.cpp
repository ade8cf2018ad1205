// The 24-bit soft transitions on an 800 x 600 screen, a whole transition per iteration
// (headless: no waiting), with the steps it drew counted; beside memcpy of the picture.
// Read "steps_per_second" against "BM_MemcpyPicture": a step should cost at most six copies.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graphics/blit.h"
#include "graphics/palette.h"
#include "graphics/screen.h"
#include "graphics/transition.h"
#include "graphics/window.h"
#include "platform/host.h"

namespace {

constexpr std::int32_t kW = 800, kH = 600;

struct Setup {
  std::unique_ptr<platform::Host> host;
  Setup() {
    platform::HostOptions options;
    options.width = kW;
    options.height = kH;
    host = platform::CreateHeadlessHost(options);
    platform::SetActive(host.get());
    graphics::InitWindows(kW, kH);
    graphics::ResetScreen();
    graphics::CreatePalette();
    graphics::BuildCopyTables();
    graphics::BuildTransitionTables();
    graphics::CreateScreenPicture();
    graphics::CreatePicture(graphics::Window(0), 24);
    graphics::GraphicWindow& source = graphics::Window(5);
    graphics::OpenWindow(source, 0, 0, 0, 0, kW, 4 * kH, 0, 0);
    graphics::CreatePicture(source, 24);
    std::uint32_t x = 12345u;
    for (auto& b : source.picture.pixels) {
      x = x * 1103515245u + 12345u;
      b = static_cast<std::uint8_t>(x >> 16);
    }
    graphics::SnapshotScreenSize();
  }
};
Setup& S() {
  static Setup s;
  return s;
}

void BM_MemcpyPicture(benchmark::State& state) {
  S();
  std::vector<std::uint8_t> a(static_cast<std::size_t>(kW) * 3 * kH, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyPicture);

// What every step also pays: showing the whole screen through the headless host.
void BM_PresentPicture(benchmark::State& state) {
  S();
  for (auto _ : state) {
    graphics::PresentWhole(graphics::Window(0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PresentPicture);

void BM_SoftTransition(benchmark::State& state) {
  S();
  const int type = static_cast<int>(state.range(0));
  std::int64_t steps = 0;
  graphics::WatchTransitionFrames([&](int frame) {
    if (frame >= 0) ++steps;
  });
  for (auto _ : state) {
    graphics::RunTransition(type, graphics::Window(0), graphics::Window(5));
    benchmark::ClobberMemory();
  }
  graphics::WatchTransitionFrames(nullptr);
  state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoftTransition)->Arg(101)->Arg(102)->Arg(106)->Arg(108)->Arg(109)->Arg(111)->Unit(benchmark::kMillisecond);

}  // namespace
