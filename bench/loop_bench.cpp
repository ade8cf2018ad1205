// The instruction loop on straight-line code: data instructions (stepped over by length)
// and undefined-free dispatch of a handler that reads one expression operand.
#include <benchmark/benchmark.h>

#include "base/error.h"
#include "script/machine.h"
#include "tests/support/script_builder.h"

namespace {

// Straight-line code of `count` data instructions holding an expression, then _end.
test::Bytes StraightLine(int count) {
  test::ImageBuilder b;
  const test::Bytes expr = test::Expr().Var(100).Const(1).Code(139).End();
  for (int i = 0; i < count; ++i) b.Op(0x1000, {expr});
  b.Op(0x000);
  return b.bytes();
}

void BM_SteppedInstructions(benchmark::State& state) {
  const int count = 50000;
  const test::Bytes image = StraightLine(count);
  test::Engine engine;
  for (auto _ : state) {
    script::SetLevelImage(0, script::MakeImage(image.data(), image.size()));
    script::SetIp(0);
    benchmark::DoNotOptimize(script::RunSlice(platform::Active().Millis() + 55));
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SteppedInstructions);

}  // namespace
