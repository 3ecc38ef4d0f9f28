#pragma once
// The local protocol: every request to the private origin is answered from the
// asset table, never from the file system.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bundle/asset_bundle.hpp"
#include "config.hpp"
#include "basics/expected.hpp"

namespace ordavia {

/// The table key an address names: query and fragment cut, `localOrigin` removed
/// (another origin yields the empty path), one trailing "/" removed, percent-decoded
/// as UTF-8 with U+FFFD for invalid sequences; empty → "index.html", else without
/// its leading "/".
std::string resolveAssetPath(std::string_view address, std::string_view localOrigin);

/// Decompressed bytes of an asset and the key under which they were found.
struct FoundAsset {
  std::vector<std::uint8_t> bytes;
  std::string key;
};

/// First hit of: key, key + ".html", key + "/index.html", "index.html" (each looked
/// up as "/" + key). Fails with "asset not found: <key>" only when even the entry
/// page is missing or a stream is corrupt.
Expected<FoundAsset> lookupAsset(const AssetBundle& bundle, std::string_view key);

/// Content type: known file signatures first (never for ".svg"), then the extension
/// map; anything else is "text/html".
std::string contentTypeFor(std::string_view key, std::span<const std::uint8_t> bytes);

/// A page with its nonces filled in and the Content-Security-Policy header value.
struct PolicyApplied {
  std::string page;
  std::string header;
};

/// Fills every __HOST_SCRIPT_NONCE__ / __HOST_STYLE_NONCE__ with a fresh CSPRNG
/// number each and builds the policy: `policy` plus, per kind, 'self' and one
/// 'nonce-N' per number, then `scriptHashes` / `styleHashes`.
PolicyApplied applyPagePolicy(std::string_view page, std::string_view key, const std::vector<PolicyDirective>& policy,
                              const std::vector<std::string>& scriptHashes,
                              const std::vector<std::string>& styleHashes = {});

/// A complete answer of the local protocol.
struct AssetResponse {
  std::vector<std::uint8_t> body;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;  // includes Content-Type
};

/// Answers `address` for a page of origin `requestOrigin`: status 200 with the whole
/// decompressed file, or the not-found failure. Whatever `requestOrigin` is, only the
/// local origin is allowed to read the answer.
Expected<AssetResponse> answerAssetRequest(const AssetBundle& bundle, const HostConfig& config,
                                           std::string_view address, std::string_view requestOrigin);

}  // namespace ordavia
