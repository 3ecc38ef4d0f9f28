#pragma once
// The two packed tables an executable links in (see embedded_assets.cpp.in).
#include <cstdint>

#include "host_app.hpp"

extern "C" {
extern const std::uint8_t ordavia_web_bundle_start[];
extern const std::uint8_t ordavia_web_bundle_end[];
extern const std::uint8_t ordavia_icon_bundle_start[];
extern const std::uint8_t ordavia_icon_bundle_end[];
}

namespace ordavia {

inline EmbeddedAssets linkedAssets() {
  return {
      .web = {ordavia_web_bundle_start, ordavia_web_bundle_end},
      .icons = {ordavia_icon_bundle_start, ordavia_icon_bundle_end},
  };
}

}  // namespace ordavia
