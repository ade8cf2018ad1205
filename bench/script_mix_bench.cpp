// The instruction loop on a workload shaped like a game's script (bench/scripts/mixed.kas,
// assembled by the build): 200 000 passes of assignments, expressions, an if/elseif/else
// chain, a subroutine call, string expansion and variable blocks. Reports script instructions
// per second (items_per_second).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "platform/host.h"
#include "script/machine.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"

namespace {

constexpr double kPasses = 200'000;
constexpr double kInstructionsPerPass = 18;  // counted in the script's comment

void Mixed(benchmark::State& state) {
  std::ifstream in(KOBAL_BENCH_SCRIPTS "/mixed.so4", std::ios::binary);
  const test::Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.empty()) {
    state.SkipWithError("the assembled script is missing");
    return;
  }
  test::Engine engine;
  platform::Host& host = platform::Active();
  for (auto _ : state) {
    script::SetVar(1, 0);
    script::SetVar(14, 0);
    script::SetLevelImage(0, script::MakeImage(image.data(), image.size()));
    script::SetCurrentLevel(0);
    script::SetIp(0);
    while (script::RunSlice(host.Millis() + 55) == script::Flow::Continue) {
    }
  }
  if (script::GetVar(1) != kPasses) state.SkipWithError("the loop did not run to its end");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPasses * kInstructionsPerPass));
}
BENCHMARK(Mixed)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
