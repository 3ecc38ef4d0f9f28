// The desktop executable with a test driver injected into its page: the same
// tables and start-up as the shipped one, plus the script at ORDAVIA_APP_DRIVER,
// which uses the application as a person would and reports through downloads.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "host_app.hpp"

extern "C" {
extern const std::uint8_t ordavia_web_bundle_start[];
extern const std::uint8_t ordavia_web_bundle_end[];
extern const std::uint8_t ordavia_icon_bundle_start[];
extern const std::uint8_t ordavia_icon_bundle_end[];
}

int main() {
  std::ifstream in(ORDAVIA_APP_DRIVER, std::ios::binary);
  const std::string driver{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (driver.empty()) {
    std::fprintf(stderr, "cannot read the driver script %s\n", ORDAVIA_APP_DRIVER);
    return 1;
  }
  return ordavia::runHost(
      {
          .web = {ordavia_web_bundle_start, ordavia_web_bundle_end},
          .icons = {ordavia_icon_bundle_start, ordavia_icon_bundle_end},
      },
      {driver});
}
