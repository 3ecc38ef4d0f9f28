// ordavia_pack: turns every file of a directory into one entry of an asset bundle.
//
//   ordavia_pack <input directory> <output file>
//
// The output is rewritten only when the list of input files, their sizes or their
// modification times changed since the last run (recorded beside it), so the build
// can run this step every time and relink the executable only when needed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bundle/asset_bundle.hpp"
#include "bundle/bundle_writer.hpp"

namespace fs = std::filesystem;
using namespace ordavia;

namespace {

constexpr int kFormatRevision = 1;  // bump when the packing itself changes

// Pairs the address under which a file will be looked up with its place on disk.
struct Input {
  std::string path;
  fs::path file;
};

// Replaces whatever out held, so one buffer can serve many files. An empty file counts as a
// successful read.
bool readFile(const fs::path& file, std::vector<std::uint8_t>& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// One line per input, in the given order, so the list has to be sorted first or the same directory
// could yield different texts.
std::string fingerprintOf(const std::vector<Input>& inputs) {
  std::ostringstream out;
  out << "revision " << kFormatRevision << '\n';
  for (const auto& input : inputs) {
    std::error_code ec;
    const auto size = fs::file_size(input.file, ec);
    const auto time = fs::last_write_time(input.file, ec).time_since_epoch().count();
    out << input.path << '\t' << size << '\t' << time << '\n';
  }
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ordavia_pack <input directory> <output file>\n");
    // Wrong usage exits with 2; the failures below exit with 1.
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path output = argv[2];
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    std::fprintf(stderr, "ordavia_pack: %s is not a directory (build the web edition first)\n", root.c_str());
    return 1;
  }

  std::vector<Input> inputs;
  // An error while listing ends the loop through ec and is reported after it, so a partly listed
  // directory is never packed.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    // generic_string gives forward slashes on every platform: under the root web, the file
    // web/assets/a.js becomes /assets/a.js.
    inputs.push_back({"/" + fs::relative(it->path(), root).generic_string(), it->path()});
  }
  if (ec) {
    std::fprintf(stderr, "ordavia_pack: cannot list %s: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }
  // Directory order is unspecified; sorting makes the fingerprint and the image layout independent
  // of it.
  std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.path < b.path; });

  const fs::path stampFile = output.string() + ".inputs";
  const std::string fingerprint = fingerprintOf(inputs);
  // The stamp counts only while the output exists. A missing stamp reads as empty text, which
  // never equals a fingerprint, as that begins with its revision line.
  if (fs::exists(output, ec)) {
    std::ifstream stamp(stampFile, std::ios::binary);
    const std::string previous((std::istreambuf_iterator<char>(stamp)), std::istreambuf_iterator<char>());
    if (previous == fingerprint) return 0;
  }

  const auto started = std::chrono::steady_clock::now();
  // Sized in full before the threads start, so the vector never moves and each worker writes only
  // to the elements it claimed, without a lock.
  std::vector<PackedFile> packed(inputs.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    std::vector<std::uint8_t> contents;
    // next++ hands each index to exactly one worker. After a failure the others finish their
    // current file and then stop.
    for (std::size_t i; (i = next++) < inputs.size() && !failed;) {
      if (!readFile(inputs[i].file, contents)) {
        std::fprintf(stderr, "ordavia_pack: cannot read %s\n", inputs[i].file.c_str());
        failed = true;
        return;
      }
      PackedFile& file = packed[i];
      file.path = inputs[i].path;
      file.size = contents.size();
      file.stream = brotliCompress(contents, brotliQualityFor(file.path, contents.size()));
      // Check the round trip here rather than finding a broken entry at run time.
      const auto back = decompressAsset({file.path, file.stream, file.size});
      // The stream must be present, decode, and give back the very same bytes, not just the right
      // length.
      if (file.stream.empty() || !back || *back != contents) {
        std::fprintf(stderr, "ordavia_pack: compression failed for %s\n", file.path.c_str());
        failed = true;
        return;
      }
    }
  };
  std::vector<std::thread> workers;
  // hardware_concurrency may return 0 when the count is unknown, so at least one worker is
  // started, and at most eight.
  const unsigned count = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
  for (unsigned t = 0; t < count; ++t) workers.emplace_back(work);
  // All workers must have finished before failed and packed are read below.
  for (auto& w : workers) w.join();
  if (failed) return 1;

  // An empty directory gets this far and fails here, because the writer refuses an empty list.
  auto image = buildBundleImage(packed);
  if (!image) {
    std::fprintf(stderr, "ordavia_pack: %s\n", image.error().c_str());
    return 1;
  }
  // The image is written beside the output and then renamed over it, so a failed write leaves the
  // previous output as it was.
  const fs::path temporary = output.string() + ".tmp";
  {
    // The enclosing block closes the file before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image->data()), static_cast<std::streamsize>(image->size()));
    if (!out) {
      std::fprintf(stderr, "ordavia_pack: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  fs::rename(temporary, output, ec);
  if (ec) {
    std::fprintf(stderr, "ordavia_pack: cannot write %s: %s\n", output.c_str(), ec.message().c_str());
    return 1;
  }
  // Written last, so the stamp never describes inputs whose image has not been moved into place.
  std::ofstream(stampFile, std::ios::binary | std::ios::trunc) << fingerprint;

  std::uint64_t plain = 0;
  for (const auto& f : packed) plain += f.size;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::printf("ordavia_pack: %zu entries, %llu bytes decompressed, bundle %zu bytes, %lld ms\n", packed.size(),
              static_cast<unsigned long long>(plain), image->size(), static_cast<long long>(ms.count()));
  return 0;
}
