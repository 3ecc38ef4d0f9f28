// Answers through the local protocol: the largest entry of the bundle and the entry
// page (with its nonces and policy). Uses the bundle built for the desktop
// executable when it exists, else the small test site; a path given as the first
// argument overrides both. A synthetic table with an incompressible entry of the
// basemap archive's size (18488211 bytes, packed as the packer packs it) is
// measured too, so the figure exists before the real archive is built.
//
//   build/native/host/protocol_bench [bundle]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bridge.hpp"
#include "bundle/bundle_writer.hpp"
#include "protocol.hpp"

namespace {

using namespace ordavia;

// Everything the benchmarks of the real bundle share. The image is kept beside the bundle that was
// opened from it and lives as long.
struct Loaded {
  std::string file;
  std::vector<std::uint8_t> image;
  AssetBundle bundle;
  HostConfig config;
  std::string largestPath;
  std::uint64_t largestSize = 0;
};

// Set by load() before any benchmark runs, and kept until the process ends.
Loaded* loaded = nullptr;

struct Synthetic {
  std::vector<std::uint8_t> image;
  AssetBundle bundle;
};
Synthetic* synthetic = nullptr;

// Builds a two-entry bundle in memory and publishes it through the global above. It has to run
// before BM_SyntheticBasemap does.
void makeSynthetic() {
  std::vector<std::uint8_t> archive(18488211);
  // The state must not start at zero, because xorshift would then yield zeros forever. A fixed
  // start gives the same archive on every run.
  std::uint64_t x = 0x9e3779b97f4a7c15ull;
  for (auto& b : archive) {  // xorshift: incompressible, like compressed tiles
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    b = static_cast<std::uint8_t>(x);
  }
  const std::string page = "<!doctype html><html><head><style nonce=\"__HOST_STYLE_NONCE__\"></style></head></html>";
  const std::vector<std::uint8_t> pageBytes(page.begin(), page.end());
  const std::string path = "/packs/hanoi-basemap.pmtiles";
  // Each entry carries its path, its compressed bytes and its size before compression.
  auto image = buildBundleImage({{path, brotliCompress(archive, brotliQualityFor(path, archive.size())), archive.size()},
                                 {"/index.html", brotliCompress(pageBytes, 11), pageBytes.size()}});
  synthetic = new Synthetic{std::move(*image), {}};
  // Opened from the image in its final place, not from the local variable it was moved out of.
  synthetic->bundle = *AssetBundle::open(synthetic->image);
}

// Takes the bundle from makeSynthetic() but the configuration from load(), so both must have run.
void BM_SyntheticBasemap(benchmark::State& state) {
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    auto response = answerAssetRequest(synthetic->bundle, loaded->config,
                                       loaded->config.localOrigin + "/packs/hanoi-basemap.pmtiles", "");
    bytes += response->body.size();
    benchmark::DoNotOptimize(response->body.data());
  }
  // Counts the decompressed bodies, so the reported throughput is in bytes delivered, not bytes
  // stored.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// Reads the file, opens it as a bundle and finds its largest entry. The global is set at the very
// end, so after a false return it still holds null.
bool load(const std::string& file) {
  auto* l = new Loaded;
  l->file = file;
  std::ifstream in(file, std::ios::binary);
  l->image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  auto bundle = AssetBundle::open(l->image);
  auto config = buildHostConfig(buildHostScripts("linux", "0123456789abcdefghij"));
  if (!bundle || !config) return false;
  l->bundle = *bundle;
  l->config = *config;
  for (std::size_t i = 0; i < l->bundle.size(); ++i) {
    const auto e = l->bundle.entryAt(i);
    // The strict comparison keeps the first of several entries of equal size.
    if (e.size > l->largestSize) l->largestSize = e.size, l->largestPath = std::string(e.path);
  }
  loaded = l;
  return true;
}

void answer(benchmark::State& state, const std::string& address) {
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    auto response = answerAssetRequest(loaded->bundle, loaded->config, address, loaded->config.localOrigin);
    if (!response) state.SkipWithError("no answer");
    bytes += response->body.size();
    benchmark::DoNotOptimize(response->body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// Bundle paths begin with "/", so origin and path join into a complete address.
void BM_LargestEntry(benchmark::State& state) { answer(state, loaded->config.localOrigin + loaded->largestPath); }
// The bare "/" resolves to index.html, so this also times the UTF-8 repair, the nonces and the
// rendering of the policy.
void BM_EntryPage(benchmark::State& state) { answer(state, loaded->config.localOrigin + "/"); }
// Times the path work and a single table lookup, without fallbacks or decompression. The address
// has a query to cut and two "%20" to decode.
void BM_ResolveAndFind(benchmark::State& state) {
  const std::string address = loaded->config.localOrigin + "/fonts/Noto%20Sans%20Regular/0-255.pbf?v=1";
  for (auto _ : state) {
    const std::string key = resolveAssetPath(address, loaded->config.localOrigin);
    benchmark::DoNotOptimize(loaded->bundle.find("/" + key));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string file = std::filesystem::exists(ORDAVIA_WEB_BUNDLE) ? ORDAVIA_WEB_BUNDLE : ORDAVIA_TEST_SITE_BUNDLE;
  // A first argument without a leading dash is the bundle. Shifting argc and argv past it leaves
  // the library just its own options, with the path standing where the program name was.
  if (argc > 1 && argv[1][0] != '-') {
    file = argv[1];
    --argc;
    ++argv;
  }
  if (!load(file)) {
    std::fprintf(stderr, "protocol_bench: cannot open %s\n", file.c_str());
    return 1;
  }
  std::printf("bundle %s: %zu entries, %zu bytes; largest %s, %llu bytes\n", file.c_str(), loaded->bundle.size(),
              loaded->image.size(), loaded->largestPath.c_str(), static_cast<unsigned long long>(loaded->largestSize));
  benchmark::RegisterBenchmark("answer/largest_entry", BM_LargestEntry)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("answer/entry_page", BM_EntryPage)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("resolve_and_find", BM_ResolveAndFind);
  // Must come before RunSpecifiedBenchmarks(); registering a benchmark does not run it yet.
  makeSynthetic();
  benchmark::RegisterBenchmark("answer/synthetic_18MB_archive", BM_SyntheticBasemap)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
