// ordavia-packs: writes data/packs.json from the built files under a public root.
//   ordavia-packs --public DIR --generated-at YYYY-MM-DDTHH:MM:SS.mmmZ --built-at YYYY-MM-DD
#include <iostream>

#include "common/args.hpp"
#include "common/bytes.hpp"
#include "packs/manifest.hpp"

using namespace ordavia;

// Builds the whole manifest in memory and writes it only if no error was reported, so a missing
// pack file leaves an existing packs.json untouched. Exit status 2 means bad usage, 1 a file that
// could not be read or written.
int main(int argc, char** argv) {
  args::Options o(argc, argv, 1);
  std::string dir = o.get("public");
  std::string generated_at = o.get("generated-at");
  std::string built_at = o.get("built-at");
  // The dates are checked by length: 24 characters for the full timestamp, 10 for the plain date.
  if (dir.empty() || generated_at.size() != 24 || built_at.size() != 10) {
    std::cerr << "usage: ordavia-packs --public DIR --generated-at YYYY-MM-DDTHH:MM:SS.mmmZ --built-at YYYY-MM-DD\n";
    return 2;
  }
  std::string error;
  std::string text = packs::manifest_json(dir, packs::default_packs(), generated_at, built_at, error);
  if (!error.empty()) {
    std::cerr << "packs: " << error << "\n";
    return 1;
  }
  std::string out = dir + "/data/packs.json";
  if (!bytes::write_file(out, text)) {
    std::cerr << "packs: cannot write " << out << "\n";
    return 1;
  }
  std::cout << "packs: " << out << " (" << text.size() << " bytes)\n";
  return 0;
}
