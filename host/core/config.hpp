#pragma once
// HostConfig: the host's compiled-in settings — identifier, local origin, the
// one window and the page security policy that the local protocol applies.
#include <string>
#include <string_view>
#include <vector>

#include "basics/expected.hpp"

namespace ordavia {

/// One directive of the page security policy with its sources, in order.
struct PolicyDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct WindowSettings {
  std::string page;   // entry page of the local origin
  std::string title;
  int innerWidth = 0, innerHeight = 0;  // logical pixels
  int minWidth = 0, minHeight = 0;
  // #0b1220, fully opaque: the entry page's dark background.
  double backgroundRed = 0, backgroundGreen = 0, backgroundBlue = 0, backgroundAlpha = 1;
};

struct HostConfig {
  std::string identifier;      // reverse-domain; names the per-user storage folders
  std::string localScheme;     // the private origin's scheme
  std::string localOrigin;     // scheme://host, the same in every run and version
  WindowSettings window;
  std::vector<PolicyDirective> pagePolicy;
  std::vector<std::string> scriptDigests;  // 'sha256-…' of each host script injected in pages
};

/// Addresses of the optional online services the page may reach (the same ones the
/// web application configures for itself).
namespace online {
inline constexpr std::string_view kOpenStreetMapHosts = "https://*.openstreetmap.org";
inline constexpr std::string_view kOsmRasterTiles = "https://tile.openstreetmap.org";
inline constexpr std::string_view kOpenFreeMapTiles = "https://tiles.openfreemap.org";
inline constexpr std::string_view kNominatim = "https://nominatim.openstreetmap.org";
}  // namespace online

/// Builds the configuration; `hostScripts` are the exact texts of the scripts the
/// host injects into every page (their digests go into the policy's script sources).
Expected<HostConfig> buildHostConfig(const std::vector<std::string>& hostScripts);

/// The policy rendered as a header value ("name src src; name src …").
std::string renderPolicy(const std::vector<PolicyDirective>& policy);

}  // namespace ordavia
