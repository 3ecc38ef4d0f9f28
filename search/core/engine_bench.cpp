// Search latency over a fixed list of typed queries, the open time of the
// gazetteer and the cost of folding and parsing.
//   ordavia_search_bench [FILE.dbz] [--per-query] [benchmark options]
// Without a file it uses build/public/data/gazetteer-hanoi.dbz when present,
// otherwise a generated gazetteer of about 52,000 rows. Prints a latency
// summary (p50, p95, max per query group) and then the Google Benchmark table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "search/core/engine.hpp"
#include "search/core/fold.hpp"
#include "search/core/database_file.hpp"
#include "basics/gzip.hpp"
#include "search/core/parse.hpp"
#include "search/core/test_fixture.hpp"
#include "basics/utf8.hpp"
#include "search/core/unicode.hpp"

namespace {

using namespace ordavia;
using Clock = std::chrono::steady_clock;

// Filled once in main before anything is measured. The summary, BM_Open and BM_Search each unzip
// their own copy from it, so disk reading is in none of their times.
std::string gFileBytes;  // the gazetteer file as stored (gzip)
std::string gSource;
bool gPerQuery = false;  // --per-query: one line per query

// Imitates typing the text one character at a time: "ho" gives "h", then "ho". Cutting between
// code points rather than bytes keeps a multi-byte Vietnamese letter whole. Prefixes of white
// space alone are skipped, but a trailing space is kept, so "34" and "34 " are separate queries.
std::vector<std::string> prefixes(const std::string& text) {
  std::vector<std::string> out;
  std::u32string cps = utf8::decode(text);
  for (size_t n = 1; n <= cps.size(); ++n) {
    std::string p = utf8::encode(cps.substr(0, n));
    if (!trimWhiteSpace(p).empty() && (out.empty() || out.back() != p)) out.push_back(p);
  }
  return out;
}

// The map is ordered by group name, so the summary prints its lines in that order and not in the
// order they are added here.
std::map<std::string, std::vector<std::string>> queryGroups() {
  std::map<std::string, std::vector<std::string>> groups;
  for (const char* typed : {"ngõ 165 Cầu Giấy", "Hồ Hoàn Kiếm", "34 Hàng Giấy", "phường Ba Đình"}) {
    groups[std::string("prefixes of ") + typed] = prefixes(typed);
  }
  for (const char* letter : {"a", "b", "c", "d", "g", "h", "k", "l", "m", "n", "p", "q", "s", "t", "v", "x"}) {
    groups["single letters"].push_back(letter);
  }
  for (const char* two : {"ho", "ng", "ca", "ph", "ha", "tr", "ba", "du", "le", "ki", "ch", "th", "nh", "gi", "qu", "vi"}) {
    groups["two-letter prefixes"].push_back(two);
  }
  return groups;
}

// Nearest-rank percentile, which returns a value that was really measured and never interpolates.
// For 15 values and p = 0.5, ceil(7.5) is 8, so index 7, the eighth smallest, is returned. The
// vector is taken by value because it is sorted here while callers still need their samples in run
// order.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // Must come before the index arithmetic, where size() - 1 would wrap around on an empty vector.
  if (v.empty()) return 0;
  size_t i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

// Only the difference between two readings taken on the same thread means anything; time spent
// waiting or on other threads is not counted.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Elapsed milliseconds of one typed query (parse + search); `cpu` gets the
// thread's CPU time, the better figure on a busy machine.
double runQuery(const Gazetteer& db, const std::string& typed, double* cpu = nullptr) {
  double cpuStart = threadCpuMs();
  auto start = Clock::now();
  ParsedQuery q = parseQuery(typed);
  // Text that parses to something other than an address runs no search, so its time is that of the
  // parse alone.
  if (const auto* a = std::get_if<ParsedAddress>(&q)) {
    auto r = searchGazetteer(db, *a, 20);
    // A failed search ends the whole program, so that a query cut short by an error cannot enter
    // the figures as a fast one.
    if (!r) {
      std::fprintf(stderr, "search failed for %s: %s\n", typed.c_str(), r.error().c_str());
      std::exit(1);
    }
    benchmark::DoNotOptimize(r->data());
  }
  if (cpu) *cpu = threadCpuMs() - cpuStart;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void printSummary() {
  auto t0 = Clock::now();
  auto plain = gunzip(gFileBytes).value();
  auto t1 = Clock::now();
  auto db = std::move(Gazetteer::open(plain).value());
  // Reading the metadata and counting the rows fall between t1 and t2, so both are part of the
  // printed open time.
  auto meta = db.readMeta().value();
  long long rows = db.count().value();
  auto t2 = Clock::now();
  std::printf("gazetteer: %s\n  %zu bytes gzip, %zu bytes plain, %lld rows\n", gSource.c_str(), gFileBytes.size(),
              plain.size(), rows);
  std::printf("  open: gunzip %.1f ms + deserialize/meta/count %.1f ms\n",
              std::chrono::duration<double, std::milli>(t1 - t0).count(),
              std::chrono::duration<double, std::milli>(t2 - t1).count());
  // Has to run before the loop below, since any earlier query on this database would warm it up
  // and hide the cost of the first one.
  double first = runQuery(db, "Hồ Hoàn Kiếm");
  std::printf("  first query after open: %.2f ms\n\n", first);

  // Every query is run this many times in a row. Dividing the sample count by it gives back the
  // number of queries: 16 two-letter prefixes make 240 samples, printed as 16.
  constexpr int kRounds = 15;
  std::vector<double> all, allCpu;
  std::vector<std::pair<double, std::string>> slowest;
  std::printf("%-36s %5s | %8s %8s %8s | %8s %8s %8s\n", "query group (elapsed | thread CPU)", "count", "p50 ms",
              "p95 ms", "max ms", "p50 ms", "p95 ms", "max ms");
  for (const auto& [group, queries] : queryGroups()) {
    std::vector<double> times, cpus;
    for (const auto& q : queries) {
      double worst = 0;
      for (int i = 0; i < kRounds; ++i) {
        double cpu = 0;
        double t = runQuery(db, q, &cpu);
        times.push_back(t);
        cpus.push_back(cpu);
        all.push_back(t);
        allCpu.push_back(cpu);
        worst = std::max(worst, t);
      }
      slowest.emplace_back(worst, q);
      if (gPerQuery) {
        // The last kRounds samples belong to the current query, because the loop above has just
        // appended exactly that many to both vectors.
        std::vector<double> own(times.end() - kRounds, times.end()), ownCpu(cpus.end() - kRounds, cpus.end());
        std::printf("    %-32s elapsed min %7.3f p50 %7.3f | cpu min %7.3f p50 %7.3f\n", q.c_str(),
                    *std::min_element(own.begin(), own.end()), percentile(own, 0.5),
                    *std::min_element(ownCpu.begin(), ownCpu.end()), percentile(ownCpu, 0.5));
      }
    }
    std::printf("%-36s %5zu | %8.3f %8.3f %8.3f | %8.3f %8.3f %8.3f\n", group.c_str(), times.size() / kRounds,
                percentile(times, 0.5), percentile(times, 0.95), *std::max_element(times.begin(), times.end()),
                percentile(cpus, 0.5), percentile(cpus, 0.95), *std::max_element(cpus.begin(), cpus.end()));
  }
  std::printf("%-36s %5zu | %8.3f %8.3f %8.3f | %8.3f %8.3f %8.3f\n", "all", all.size() / kRounds, percentile(all, 0.5),
              percentile(all, 0.95), *std::max_element(all.begin(), all.end()), percentile(allCpu, 0.5),
              percentile(allCpu, 0.95), *std::max_element(allCpu.begin(), allCpu.end()));
  // Sorting through reverse iterators puts the largest time first; equal times are ordered by
  // query text.
  std::sort(slowest.rbegin(), slowest.rend());
  std::printf("slowest queries (worst of %d runs):", kRounds);
  for (size_t i = 0; i < std::min<size_t>(6, slowest.size()); ++i) {
    std::printf(" \"%s\" %.2f ms%s", slowest[i].second.c_str(), slowest[i].first, i + 1 < 6 ? "," : "");
  }
  std::printf("\n\n");
}

// Each iteration repeats the full start-up from the bytes in memory: unzip, open and count the
// rows.
void BM_Open(benchmark::State& state) {
  for (auto _ : state) {
    auto plain = gunzip(gFileBytes).value();
    auto db = Gazetteer::open(plain);
    benchmark::DoNotOptimize(db->count().value());
  }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// Unzipping and opening happen before the timed loop and are not measured.
void BM_Search(benchmark::State& state, std::string typed) {
  auto plain = gunzip(gFileBytes).value();
  auto db = std::move(Gazetteer::open(plain).value());
  // An unmeasured run, so that the first-query cost stays out of the loop.
  runQuery(db, typed);
  // The value kept alive is the elapsed time runQuery returns; its own clock readings are part of
  // what is measured here.
  for (auto _ : state) benchmark::DoNotOptimize(runQuery(db, typed));
}
// The second argument becomes part of the printed name, as in BM_Search/lake, and the string is
// passed on as `typed`.
BENCHMARK_CAPTURE(BM_Search, lake, std::string("Hồ Hoàn Kiếm"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, house, std::string("34 Hàng Giấy"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, alley, std::string("ngõ 165 Cầu Giấy"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, ward, std::string("phường Ba Đình"))->Unit(benchmark::kMicrosecond);
// A street typed with its type word is also looked for by its whole name.
BENCHMARK_CAPTURE(BM_Search, type_word, std::string("Đường Giải Phóng"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, old_commune, std::string("Đường Lâm"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, two_letters, std::string("ho"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, one_letter, std::string("h"))->Unit(benchmark::kMicrosecond);

void BM_Fold(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(fold("Số 5 ngách 4/12 ngõ 165 Cầu Giấy, P. Dịch Vọng"));
}
BENCHMARK(BM_Fold);

// Needs no gazetteer, so it shows the cost of understanding the text apart from the search.
void BM_ParseQuery(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parseQuery("Số 5 ngách 4/12 ngõ 165 Cầu Giấy, P. Dịch Vọng, Q. Cầu Giấy"));
}
BENCHMARK(BM_ParseQuery);

// A long run of digits (pasted text, a held key): the parse line runs on every keystroke.
void BM_ParseLongDigits(benchmark::State& state) {
  const std::string typed(static_cast<size_t>(state.range(0)), '7');
  for (auto _ : state) benchmark::DoNotOptimize(parseQuery(typed));
  // Gives the input length to the complexity fit requested at registration.
  state.SetComplexityN(state.range(0));
}
// From 1000 to 16000 each length is four times the one before: linear parsing would take about
// four times as long at each step, quadratic parsing about sixteen times.
BENCHMARK(BM_ParseLongDigits)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(30000)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace

// The program's own arguments are taken out of argv first, so benchmark::Initialize gets only what
// is left.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--per-query") {
      gPerQuery = true;
      // Closing the gap lets a file named after the flag move up to argv[1], where the check below
      // looks for it.
      for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
      --argc;
      break;
    }
  }
  std::string path;
  // The file is recognised only as the first remaining argument, so it must come before the
  // benchmark options.
  if (argc > 1 && argv[1][0] != '-') {
    path = argv[1];
    for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
    --argc;
  } else if (std::filesystem::exists("build/public/data/gazetteer-hanoi.dbz")) {
    // Relative to the working directory, so it is found only when the program is started from the
    // directory that holds build.
    path = "build/public/data/gazetteer-hanoi.dbz";
  }
  if (!path.empty()) {
    auto bytes = readFile(path);
    if (!bytes) {
      std::fprintf(stderr, "%s\n", bytes.error().c_str());
      return 1;
    }
    gFileBytes = std::move(*bytes);
    gSource = path;
  } else {
    // Compressed like a real file, because every reader of gFileBytes unzips it first.
    gFileBytes = gzip(testing::buildDatabase(testing::generatedRows(52000))).value();
    gSource = "generated (about 52,000 rows)";
  }
  // Runs before the benchmark options are read, so a filter given there does not shorten the
  // summary.
  printSummary();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
