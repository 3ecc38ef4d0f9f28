// Fuzzes the local protocol: any address must resolve to a key, be answered from
// the table (an entry or the entry page) and any page text must come out of the
// policy step without placeholders; any bytes handed to the bundle reader as an
// image must be refused or read without touching memory outside them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bridge.hpp"
#include "protocol.hpp"

namespace {

using namespace ordavia;

struct Fixture {
  std::vector<std::uint8_t> image;
  AssetBundle bundle;
  HostConfig config;
};

const Fixture& fixture() {
  static const Fixture* f = [] {
    auto* out = new Fixture;
    std::ifstream in(ORDAVIA_TEST_SITE_BUNDLE, std::ios::binary);
    out->image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto bundle = AssetBundle::open(out->image);
    auto config = buildHostConfig(buildHostScripts("linux", "0123456789abcdefghij"));
    if (!bundle || !config) {
      std::fprintf(stderr, "protocol_fuzz: cannot load %s\n", ORDAVIA_TEST_SITE_BUNDLE);
      std::abort();
    }
    out->bundle = *bundle;
    out->config = *config;
    return out;
  }();
  return *f;
}

bool validUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Fixture& f = fixture();
  const std::string input(reinterpret_cast<const char*>(data), size);

  for (const std::string& address : {input, f.config.localOrigin + "/" + input}) {
    const std::string key = resolveAssetPath(address, f.config.localOrigin);
    // ("ordavia://localhost//" leaves the empty key: the lookup then falls back to the entry page.)
    if (!validUtf8(key)) std::abort();
    const auto found = lookupAsset(f.bundle, key);
    if (!found || !f.bundle.find("/" + found->key)) std::abort();  // only ever a table entry
    if (contentTypeFor(found->key, found->bytes).empty()) std::abort();
    const auto answer = answerAssetRequest(f.bundle, f.config, address, "");
    if (!answer) std::abort();
  }

  const auto applied = applyPagePolicy(input, "fuzz.html", f.config.pagePolicy, f.config.scriptDigests);
  if (applied.page.find("__HOST_SCRIPT_NONCE__") != std::string::npos ||
      applied.page.find("__HOST_STYLE_NONCE__") != std::string::npos || !validUtf8(applied.page))
    std::abort();

  // The same bytes as a bundle image: refused, or read strictly inside them.
  if (const auto hostile = AssetBundle::open({data, size})) {
    for (std::size_t i = 0; i < hostile->size() && i < 64; ++i) {
      const auto entry = hostile->entryAt(i);
      if (entry.size < (1u << 20)) (void)decompressAsset(entry);
      (void)hostile->find(entry.path);
    }
    (void)hostile->find("/index.html");
  }
  return 0;
}
