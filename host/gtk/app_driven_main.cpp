// The desktop executable with a test driver injected into its page: the same
// tables and start-up as the shipped one, plus the script at ORDAVIA_APP_DRIVER,
// which uses the application as a person would and reports through downloads.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "embedded_assets.hpp"

int main() {
  std::ifstream in(ORDAVIA_APP_DRIVER, std::ios::binary);
  const std::string driver{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (driver.empty()) {
    std::fprintf(stderr, "cannot read the driver script %s\n", ORDAVIA_APP_DRIVER);
    return 1;
  }
  return ordavia::runHost(ordavia::linkedAssets(), {driver});
}
