/*
 * Turns an address into a finished answer from the asset bundle. answerAssetRequest() drives the
 * steps: resolveAssetPath() reduces the address to a key, lookupAsset() finds and decompresses an
 * entry or falls back to the entry page, and contentTypeFor() names the type. Keys ending in .html
 * then pass through applyPagePolicy(), which writes fresh nonces into the page and the same
 * numbers into the policy header. Nothing is kept between calls.
 */
#include "protocol.hpp"

#include <array>
#include <cstring>

#include "basics/utf8.hpp"
#include "secure_random.hpp"

namespace ordavia {
namespace {

// Must match the text written in the pages exactly; a placeholder spelled otherwise stays in the
// page and gets no nonce in the header.
constexpr std::string_view kScriptNonce = "__HOST_SCRIPT_NONCE__";
constexpr std::string_view kStyleNonce = "__HOST_STYLE_NONCE__";

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, which percentDecode()
// takes as a broken escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in one pass, so decoded text is not decoded again: "%2541" becomes "%41". A "+" stays a
// plus sign. The result may be invalid UTF-8 and is repaired by the caller.
std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two more characters must follow the percent sign; a cut escape such as "%4" at the end is
    // copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        // The loop's own step then skips the third character of the escape.
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Rewrites `bytes` as valid UTF-8, each maximal invalid subpart becoming U+FFFD.
std::string sanitizeUtf8(std::string_view bytes) { return utf8::repaired(bytes); }

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string lowerExtension(std::string_view key) {
  // The last dot of the whole key counts, even one in a folder name: "a.b/c" gives "b/c", which
  // matches no known extension.
  const auto dot = key.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(key.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// One row of the table below. Magic strings that contain zero bytes are built with an explicit
// length, since a string_view made from a bare literal would end at the first zero.
struct Signature {
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
};

// Known leading bytes of binary formats. Text formats are recognised by extension.
constexpr std::array<Signature, 15> kSignatures{{
    {0, std::string_view("\x89PNG\r\n\x1A\n", 8), "image/png"},
    {0, std::string_view("\xFF\xD8\xFF", 3), "image/jpeg"},
    {0, "GIF87a", "image/gif"},
    {0, "GIF89a", "image/gif"},
    {8, "WEBP", "image/webp"},
    {0, std::string_view("\x00\x00\x01\x00", 4), "image/vnd.microsoft.icon"},
    {0, "wOFF", "application/font-woff"},
    {0, "wOF2", "application/font-woff"},
    {0, std::string_view("\x00\x01\x00\x00\x00", 5), "application/font-sfnt"},
    {0, "OTTO", "application/font-sfnt"},
    {0, std::string_view("\x00" "asm", 4), "application/wasm"},
    {0, std::string_view("\x1F\x8B", 2), "application/gzip"},
    {0, std::string_view("PK\x03\x04", 4), "application/zip"},
    {0, "%PDF-", "application/pdf"},
    {0, std::string_view("SQLite format 3\x00", 16), "application/vnd.sqlite3"},
}};

// Appends 'self' if missing, then the nonces and hashes, to `directive`.
void extendDirective(std::vector<PolicyDirective>& policy, std::string_view name, const std::vector<std::uint64_t>& nonces,
                     const std::vector<std::string>& hashes) {
  // Without nonces or hashes the directive stays untouched, so not even 'self' is added and no new
  // directive appears.
  if (nonces.empty() && hashes.empty()) return;
  PolicyDirective* target = nullptr;
  for (auto& d : policy)
    if (d.name == name) target = &d;
  // The pointer is taken after the vector has grown; the later insertions change only the
  // directive's own sources, so it stays valid.
  if (!target) target = &policy.emplace_back(PolicyDirective{std::string(name), {}});
  bool hasSelf = false;
  for (const auto& s : target->sources) hasSelf = hasSelf || s == "'self'";
  if (!hasSelf) target->sources.insert(target->sources.begin(), "'self'");
  for (const auto n : nonces) target->sources.push_back("'nonce-" + std::to_string(n) + "'");
  for (const auto& h : hashes) target->sources.push_back(h);
}

// Replaces each occurrence of `placeholder` by its own fresh number; returns the numbers.
std::vector<std::uint64_t> fillNonces(std::string& page, std::string_view placeholder) {
  std::vector<std::uint64_t> nonces;
  std::string out;
  std::size_t from = 0;
  // Copies the text between placeholders and puts a number in place of each. The search resumes
  // behind the placeholder in the old page, so inserted numbers are not scanned.
  for (std::size_t at; (at = page.find(placeholder, from)) != std::string::npos; from = at + placeholder.size()) {
    out.append(page, from, at - from);
    nonces.push_back(secureRandomU64());
    out += std::to_string(nonces.back());
  }
  // With no placeholder found, the page is left as it is without being copied.
  if (nonces.empty()) return nonces;
  out.append(page, from, std::string::npos);
  page = std::move(out);
  return nonces;
}

}  // namespace

std::string resolveAssetPath(std::string_view address, std::string_view localOrigin) {
  // Cuts before decoding, so an encoded "%3F" stays part of the key as "?". Whichever of the two
  // marks comes first ends the path.
  if (const auto cut = address.find_first_of("?#"); cut != std::string_view::npos) address = address.substr(0, cut);
  std::string_view path;
  if (address.substr(0, localOrigin.size()) == localOrigin) {
    path = address.substr(localOrigin.size());
    // The origin must end here: "ordavia://localhost.evil/x" is another origin.
    if (!path.empty() && path.front() != '/') path = {};
  }
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string key = sanitizeUtf8(percentDecode(path));
  if (key.empty()) return "index.html";
  // Just one slash goes: "//double" becomes "/double", and a lone "/" becomes the empty key.
  if (key.front() == '/') key.erase(0, 1);
  return key;
}

Expected<FoundAsset> lookupAsset(const AssetBundle& bundle, std::string_view key) {
  const std::string base = "/" + std::string(key);
  // The order sets the precedence: for "docs", a file docs.html would win over docs/index.html. An
  // empty key tries "/", "/.html" and "//index.html" before it reaches the entry page.
  for (const std::string& path : {base, base + ".html", base + "/index.html", std::string("/index.html")}) {
    if (const auto entry = bundle.find(path)) {
      auto bytes = decompressAsset(*entry);
      // A stream that does not decompress ends the search; the entry page is not served in its
      // place.
      if (!bytes) break;
      return FoundAsset{std::move(*bytes), path.substr(1)};
    }
  }
  return Expected<FoundAsset>::failure("asset not found: " + std::string(key));
}

std::string contentTypeFor(std::string_view key, std::span<const std::uint8_t> bytes) {
  const std::string ext = lowerExtension(key);
  if (ext != "svg") {
    // The first matching row wins. The length test comes first so that memcmp stays inside the
    // bytes: WebP needs 8 + 4 = 12. Every row with a nonzero offset must also start with "RIFF",
    // which matters when adding one.
    for (const auto& s : kSignatures) {
      if (bytes.size() >= s.offset + s.magic.size() &&
          std::memcmp(bytes.data() + s.offset, s.magic.data(), s.magic.size()) == 0 &&
          (s.offset == 0 || std::memcmp(bytes.data(), "RIFF", 4) == 0))
        return std::string(s.type);
    }
  }
  static constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {
      {"bin", "application/octet-stream"}, {"css", "text/css"}, {"less", "text/css"}, {"sass", "text/css"},
      {"styl", "text/css"}, {"csv", "text/csv"}, {"html", "text/html"}, {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"json", "application/json"},
      {"jsonld", "application/ld+json"}, {"mp4", "video/mp4"}, {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"}, {"txt", "text/plain"},
  };
  for (const auto& [name, type] : kByExtension)
    if (ext == name) return std::string(type);
  return "text/html";
}

PolicyApplied applyPagePolicy(std::string_view page, std::string_view key, const std::vector<PolicyDirective>& policy,
                              const std::vector<std::string>& scriptHashes, const std::vector<std::string>& styleHashes) {
  (void)key;  // every HTML page gets the same treatment; the key names it for callers' logs
  PolicyApplied out{sanitizeUtf8(page), {}};
  // Works on a copy, so the numbers of one answer do not pile up in the caller's policy.
  std::vector<PolicyDirective> directives = policy;
  const auto scriptNonces = fillNonces(out.page, kScriptNonce);
  const auto styleNonces = fillNonces(out.page, kStyleNonce);
  extendDirective(directives, "script-src", scriptNonces, scriptHashes);
  extendDirective(directives, "style-src", styleNonces, styleHashes);
  // Rendered last, once both directives hold their nonces and hashes.
  out.header = renderPolicy(directives);
  return out;
}

Expected<AssetResponse> answerAssetRequest(const AssetBundle& bundle, const HostConfig& config,
                                           std::string_view address, std::string_view requestOrigin) {
  auto found = lookupAsset(bundle, resolveAssetPath(address, config.localOrigin));
  if (!found) return Expected<AssetResponse>::failure(found.error());
  AssetResponse response;
  // Uses the key that was found, not the one asked for: a missing font range answered by
  // index.html is typed as a page.
  response.contentType = contentTypeFor(found->key, found->bytes);
  response.headers.emplace_back("Content-Type", response.contentType);
  // Only the application's own origin may read what the local protocol serves,
  // whatever origin a request claims to come from.
  (void)requestOrigin;
  response.headers.emplace_back("Access-Control-Allow-Origin", config.localOrigin);
  // The key decides here, not the content type: wards.geojson is typed text/html too, yet its
  // bytes go out unchanged and without a policy.
  if (endsWith(found->key, ".html")) {
    const std::string_view text(reinterpret_cast<const char*>(found->bytes.data()), found->bytes.size());
    auto applied = applyPagePolicy(text, found->key, config.pagePolicy, config.scriptDigests);
    response.headers.emplace_back("Content-Security-Policy", std::move(applied.header));
    response.body.assign(applied.page.begin(), applied.page.end());
  } else {
    response.body = std::move(found->bytes);
  }
  return response;
}

}  // namespace ordavia
