// Structured loops of 10 million iterations run to their end: _for with an empty body and
// with one _inc, _while and _do ... _loop counting a variable with _inc.
#include <benchmark/benchmark.h>

#include "base/error.h"
#include "script/machine.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"

namespace {

constexpr std::int32_t kIterations = 10'000'000;

constexpr std::uint16_t kEnd = 0x001, kWhile = 0x222, kEndWhile = 0x224, kDo = 0x225, kLoop = 0x226,
                        kFor = 0x22E, kEndFor = 0x22F, kInc = 0x25C;

test::Bytes Below(std::uint32_t v, std::int32_t limit) { return test::Expr().Var(v).Const(limit).Code(146).End(); }

test::Bytes ForLoop(bool with_body) {
  test::ImageBuilder b;
  b.Op(kFor, {test::VarRef(1), test::Value(1), test::Value(kIterations), test::Value(1)});
  if (with_body) b.Op(kInc, {test::VarRef(2)});
  b.Op(kEndFor, {test::Bytes(16, 0)}).Op(kEnd);
  return b.bytes();
}

test::Bytes WhileLoop() {
  test::ImageBuilder b;
  b.Op(kWhile, {Below(1, kIterations)}).Op(kInc, {test::VarRef(1)}).Op(kEndWhile, {test::Bytes(4, 0)}).Op(kEnd);
  return b.bytes();
}

test::Bytes DoLoop() {
  test::ImageBuilder b;
  b.Op(kDo).Op(kInc, {test::VarRef(1)}).Op(kLoop, {test::Bytes(4, 0), Below(1, kIterations)}).Op(kEnd);
  return b.bytes();
}

void RunLoop(benchmark::State& state, const test::Bytes& image) {
  for (auto _ : state) {
    test::Engine engine;
    script::SetLevelImage(0, script::MakeImage(image.data(), image.size()));
    script::SetIp(0);
    while (!base::StopRequested()) {
      if (script::RunSlice(platform::Active().Millis() + 55) == script::Flow::Stop) break;
    }
    benchmark::DoNotOptimize(script::GetVar(1));
  }
  state.SetItemsProcessed(state.iterations() * kIterations);
}

void BM_ForEmptyBody(benchmark::State& state) { RunLoop(state, ForLoop(false)); }
void BM_ForOneStatement(benchmark::State& state) { RunLoop(state, ForLoop(true)); }
void BM_While(benchmark::State& state) { RunLoop(state, WhileLoop()); }
void BM_DoLoop(benchmark::State& state) { RunLoop(state, DoLoop()); }

BENCHMARK(BM_ForEmptyBody)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForOneStatement)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_While)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
