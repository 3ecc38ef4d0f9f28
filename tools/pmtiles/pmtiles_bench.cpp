// Figures for the PMTiles writer and reader: building an archive of 4096 tiles (with
// and without leaf directories) and looking tiles up.
#include <benchmark/benchmark.h>

#include "pmtiles/pmtiles.hpp"

using namespace ordavia;

namespace {
std::vector<pmtiles::Tile> tiles() {
  std::vector<pmtiles::Tile> out;
  for (uint32_t x = 0; x < 64; ++x)
    for (uint32_t y = 0; y < 64; ++y) out.push_back({6, x, y, std::string(200 + (x * y) % 300, char('a' + (x + y) % 26))});
  return out;
}
}  // namespace

static void BM_WriteArchive(benchmark::State& state) {
  auto input = tiles();
  pmtiles::WriteOptions o;
  if (state.range(0)) o.root_limit = 512;  // forces leaf directories
  for (auto _ : state) benchmark::DoNotOptimize(pmtiles::write_archive(input, o));
}
BENCHMARK(BM_WriteArchive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_ReadTile(benchmark::State& state) {
  pmtiles::WriteOptions o;
  if (state.range(0)) o.root_limit = 512;
  auto reader = pmtiles::Reader::open(*pmtiles::write_archive(tiles(), o));
  uint32_t i = 0;
  for (auto _ : state) {
    ++i;
    benchmark::DoNotOptimize(reader->tile(6, i % 64, (i / 64) % 64));
  }
}
BENCHMARK(BM_ReadTile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
