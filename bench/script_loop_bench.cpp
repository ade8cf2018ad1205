// The instruction loop on scripts assembled by kobal-asm, beside Lua 5.4 running the same
// loops in the same run: a _for loop with an add in place, and a _while loop with a
// comparison and an add, 10 million passes each. Prints nanoseconds per pass and the ratio
// to Lua.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/host.h"
#include "script/catalogue.h"
#include "script/machine.h"
#include "script/variables.h"
#include "tests/support/script_builder.h"

namespace {

constexpr double kPasses = 10'000'000;

struct Loop {
  const char* name;
  const char* image;           // assembled by the build
  const char* lua;             // the same loop in Lua, timed by Lua itself
  const char* needs[2];        // commands the loop runs besides _end
};

const Loop kLoops[] = {
    {"for", KOBAL_BENCH_SCRIPTS "/for_loop.so4",
     "local x = 0 local t = os.clock() for i = 1, 10000000 do x = x + 1 end print(os.clock() - t)",
     {"_for", "_add_in_place"}},
    {"while", KOBAL_BENCH_SCRIPTS "/while_loop.so4",
     "local i = 0 local t = os.clock() while i < 10000000 do i = i + 1 end print(os.clock() - t)",
     {"_while", "_add_in_place"}},
};

std::map<std::string, double> g_ns_per_pass;  // "engine for", "lua while", ... -> best ns per pass

void Record(const std::string& key, double seconds) {
  const double ns = seconds * 1e9 / kPasses;
  auto it = g_ns_per_pass.find(key);
  if (it == g_ns_per_pass.end() || ns < it->second) g_ns_per_pass[key] = ns;
}

bool Missing(const Loop& loop, std::string& which) {
  for (const char* name : loop.needs) {
    const script::CommandInfo* row = script::FindCommandByName(name);
    if (!row || !row->fn) {
      which = name;
      return true;
    }
  }
  return false;
}

void Engine(benchmark::State& state, const Loop* loop) {
  std::string missing;
  if (Missing(*loop, missing)) {
    state.SkipWithError((missing + " has no handler in this build").c_str());
    return;
  }
  std::ifstream in(loop->image, std::ios::binary);
  const test::Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.empty()) {
    state.SkipWithError("the assembled script is missing");
    return;
  }
  test::Engine engine;
  platform::Host& host = platform::Active();
  for (auto _ : state) {
    script::SetVar(1, 0);
    script::SetVar(2, 0);
    script::SetLevelImage(0, script::MakeImage(image.data(), image.size()));
    script::SetCurrentLevel(0);
    script::SetIp(0);
    const auto start = std::chrono::steady_clock::now();
    while (script::RunSlice(host.Millis() + 55) == script::Flow::Continue) {
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    Record(std::string("engine ") + loop->name, seconds);
  }
  if (script::GetVar(loop->name[0] == 'f' ? 2 : 1) != 10'000'000) state.SkipWithError("the loop did not run 10 million times");
  state.counters["ns_per_pass"] = g_ns_per_pass[std::string("engine ") + loop->name];
}

void Lua(benchmark::State& state, const Loop* loop) {
  const std::string command = std::string("lua5.4 -e '") + loop->lua + "'";
  for (auto _ : state) {
    std::FILE* p = popen(command.c_str(), "r");
    double seconds = -1;
    if (p) {
      if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
      pclose(p);
    }
    if (seconds < 0) {
      state.SkipWithError("lua5.4 did not run");
      return;
    }
    state.SetIterationTime(seconds);
    Record(std::string("lua ") + loop->name, seconds);
  }
  state.counters["ns_per_pass"] = g_ns_per_pass[std::string("lua ") + loop->name];
}

}  // namespace

int main(int argc, char** argv) {
  for (const Loop& loop : kLoops) {
    benchmark::RegisterBenchmark((std::string("Engine/") + loop.name).c_str(), Engine, &loop)
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Lua/") + loop.name).c_str(), Lua, &loop)
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-8s %16s %16s %8s\n", "loop", "engine ns/pass", "lua ns/pass", "ratio");
  for (const Loop& loop : kLoops) {
    auto e = g_ns_per_pass.find(std::string("engine ") + loop.name);
    auto l = g_ns_per_pass.find(std::string("lua ") + loop.name);
    if (e == g_ns_per_pass.end() || l == g_ns_per_pass.end()) {
      std::printf("%-8s %16s\n", loop.name, "not measured");
      continue;
    }
    std::printf("%-8s %16.2f %16.2f %8.2f\n", loop.name, e->second, l->second, e->second / l->second);
  }
  return 0;
}
