/*
 * Fills in one fixed host configuration and turns a directive list into policy header text. The
 * digests of the injected scripts are kept beside the directives, not merged into them, so
 * rendering pagePolicy alone gives a script-src without them.
 */
#include "config.hpp"

#include "sha256.hpp"

namespace ordavia {

Expected<HostConfig> buildHostConfig(const std::vector<std::string>& hostScripts) {
  HostConfig c;
  c.identifier = "vn.ordavia.Ordavia";
  c.localScheme = "ordavia";
  c.localOrigin = "ordavia://localhost";
  c.window = WindowSettings{
      .page = "index.html",
      .title = "Ordavia",
      .innerWidth = 1280,
      .innerHeight = 820,
      .minWidth = 360,
      .minHeight = 560,
      .backgroundRed = 11 / 255.0,
      .backgroundGreen = 18 / 255.0,
      .backgroundBlue = 32 / 255.0,
      .backgroundAlpha = 1.0,
  };
  const std::string osm(online::kOpenStreetMapHosts), osmTiles(online::kOsmRasterTiles),
      ofm(online::kOpenFreeMapTiles), nominatim(online::kNominatim);
  // The host's message endpoint is the web view's script-message channel, which
  // is not a URL and needs no connect-src entry.
  c.pagePolicy = {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'", "'wasm-unsafe-eval'"}},
      {"worker-src", {"'self'", "blob:"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:", "blob:", osm, ofm}},
      {"font-src", {"'self'", "data:"}},
      {"connect-src", {"'self'", "blob:", "data:", ofm, osmTiles, nominatim}},
  };
  if (hostScripts.empty()) return Expected<HostConfig>::failure("no host scripts to list in the page policy");
  // Digests follow the order of hostScripts and cover each exact text, so a script altered by one
  // byte afterwards no longer matches its entry.
  for (const auto& script : hostScripts) c.scriptDigests.push_back(scriptDigestSource(script));
  return c;
}

std::string renderPolicy(const std::vector<PolicyDirective>& policy) {
  std::string out;
  for (const auto& directive : policy) {
    // The separator goes in front of a directive once something is written, so none trails: two
    // directives give "default-src 'self'; img-src 'self' data:".
    if (!out.empty()) out += "; ";
    out += directive.name;
    for (const auto& source : directive.sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

}  // namespace ordavia
