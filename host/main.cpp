// The desktop executable: the host with the tables linked into this binary.
// Arguments are ignored: the program has no command-line behaviour.
#include <cstdint>

#include "host_app.hpp"

extern "C" {
extern const std::uint8_t ordavia_web_bundle_start[];
extern const std::uint8_t ordavia_web_bundle_end[];
extern const std::uint8_t ordavia_icon_bundle_start[];
extern const std::uint8_t ordavia_icon_bundle_end[];
}

int main() {
  return ordavia::runHost({
      .web = {ordavia_web_bundle_start, ordavia_web_bundle_end},
      .icons = {ordavia_icon_bundle_start, ordavia_icon_bundle_end},
  });
}
