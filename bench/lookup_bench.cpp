// Member lookup in an archive of 100 000 members: the slot's index against the first-match
// scan it replaces (hits in random order, and names that are not there).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "archive/vrx_format.h"

namespace {

constexpr int kMembers = 100000;

struct Fixture {
  std::vector<std::uint8_t> list;
  archive::MemberIndex index;
  std::vector<std::string> hits, misses;  // queries in lower case, as scripts often write them
  Fixture() {
    for (int i = 0; i < kMembers; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "BG%06d.BMP", i);
      archive::AppendListRecord(list, name, static_cast<std::uint32_t>(i) * 100, 100);
    }
    index.Build(list);
    std::mt19937 rng(5);
    for (int i = 0; i < 4096; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "bg%06d.bmp", static_cast<int>(rng() % kMembers));
      hits.push_back(name);
      std::snprintf(name, sizeof name, "ev%06d.bmp", static_cast<int>(rng() % kMembers));
      misses.push_back(name);
    }
  }
};
const Fixture& Data() {
  static const Fixture f;
  return f;
}

std::int64_t Scan(archive::ByteView list, std::string_view name) {
  for (std::uint32_t i = 0; i < archive::ListCount(list); ++i) {
    if (archive::NameEqual(archive::RecordName(list, i), name)) return i;
  }
  return -1;
}

void BM_IndexLookup(benchmark::State& state) {
  const Fixture& f = Data();
  const std::vector<std::string>& queries = state.range(0) ? f.misses : f.hits;
  std::size_t q = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.index.Find(f.list, queries[q]));
    q = (q + 1) & 4095;
  }
  state.SetLabel(state.range(0) ? "miss" : "hit");
}

void BM_ScanLookup(benchmark::State& state) {
  const Fixture& f = Data();
  const std::vector<std::string>& queries = state.range(0) ? f.misses : f.hits;
  std::size_t q = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Scan(f.list, queries[q]));
    q = (q + 1) & 4095;
  }
  state.SetLabel(state.range(0) ? "miss" : "hit");
}

void BM_IndexBuild(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) {
    archive::MemberIndex index;
    index.Build(f.list);
    benchmark::DoNotOptimize(&index);
  }
}

BENCHMARK(BM_IndexLookup)->Arg(0)->Arg(1);
BENCHMARK(BM_ScanLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

}  // namespace
