/*
 * Tests the local protocol from address to finished answer, mostly against a small site packed
 * into a bundle at build time. The Protocol fixture opens that bundle and builds one host
 * configuration for all its tests, which read them without changing them. Its helpers send an
 * address through answerAssetRequest() and compare the answer with the unpacked source files.
 * Tests that need another bundle, policy or set of bytes build their own in place.
 */
#include "protocol.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "bridge.hpp"
#include "bundle/bundle_writer.hpp"

namespace ordavia {
namespace {

constexpr std::string_view kOrigin = "ordavia://localhost";

// Binary mode keeps line endings as they are on every system, so that byte comparisons hold.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Paths from and to UTF-8 text, the same on every system.
std::filesystem::path fromUtf8(std::string_view text) { return std::u8string(text.begin(), text.end()); }
std::string toUtf8(const std::u8string& text) { return {text.begin(), text.end()}; }

// The test site, packed by the packer tool at build time.
class Protocol : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The ASSERT checks return early, so a bundle that does not open
  // is reported here before it is dereferenced.
  static void SetUpTestSuite() {
    image_ = new std::vector<std::uint8_t>(readFile(ORDAVIA_TEST_SITE_BUNDLE));
    // Opened from the long-lived image, not from a temporary, so the image exists for as long as
    // the bundle.
    auto opened = AssetBundle::open(*image_);
    ASSERT_TRUE(opened) << opened.error();
    bundle_ = new AssetBundle(*opened);
    auto built = buildHostConfig(buildHostScripts("linux", "0123456789abcdefghij"));
    ASSERT_TRUE(built);
    config_ = new HostConfig(*built);
  }
  // Deletes in the reverse order of creation. Deleting a null pointer does nothing, so this also
  // works when the setup stopped halfway.
  static void TearDownTestSuite() {
    delete config_;
    delete bundle_;
    delete image_;
  }
  // Reads the file from the site's source folder rather than from the bundle, which makes it an
  // independent expected value.
  static std::string fixture(std::string_view relative) {
    return text(readFile(std::filesystem::path(ORDAVIA_TEST_SITE_DIR) / fromUtf8(relative)));
  }
  static Expected<AssetResponse> get(std::string_view address, std::string_view origin = kOrigin) {
    return answerAssetRequest(*bundle_, *config_, address, origin);
  }
  // Returns the first header of that exact name, compared with case. The marker text keeps a
  // missing header apart from one with an empty value.
  static std::string header(const AssetResponse& response, std::string_view name) {
    for (const auto& [key, value] : response.headers)
      if (key == name) return value;
    return "<absent>";
  }

  static std::vector<std::uint8_t>* image_;
  static AssetBundle* bundle_;
  static HostConfig* config_;
};
std::vector<std::uint8_t>* Protocol::image_ = nullptr;
AssetBundle* Protocol::bundle_ = nullptr;
HostConfig* Protocol::config_ = nullptr;

// Checks both directions: each file on disk is in the bundle with the same bytes, and the equal
// counts at the end leave no room for extra entries.
TEST_F(Protocol, PackerStoredEveryFixtureFile) {
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ORDAVIA_TEST_SITE_DIR)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // The generic form uses "/" as separator on every system, as the table's paths do.
    const std::string path = "/" + toUtf8(std::filesystem::relative(entry.path(), ORDAVIA_TEST_SITE_DIR).generic_u8string());
    const auto found = bundle_->find(path);
    ASSERT_TRUE(found) << path;
    EXPECT_EQ(decompressAsset(*found), readFile(entry.path())) << path;
  }
  EXPECT_EQ(bundle_->size(), files);
}

TEST_F(Protocol, ResolvesAddressesToKeys) {
  const struct {
    std::string_view address, key;
  } cases[] = {
      {"ordavia://localhost/", "index.html"},
      {"ordavia://localhost", "index.html"},
      {"", "index.html"},
      {"ordavia://localhost/index.html", "index.html"},
      {"ordavia://localhost/index", "index"},
      {"ordavia://localhost/data/ref/wards.geojson?v=2026-01-01", "data/ref/wards.geojson"},
      {"ordavia://localhost/data/ref/wards.geojson#frag?x", "data/ref/wards.geojson"},
      {"ordavia://localhost/data/", "data"},
      {"ordavia://localhost/fonts/Noto%20Sans%20Regular/0-255.pbf", "fonts/Noto Sans Regular/0-255.pbf"},
      {"ordavia://localhost/data/H%C3%A0%20N%E1%BB%99i.json", "data/Hà Nội.json"},
      {"ordavia://localhost/%zz%4", "%zz%4"},                        // broken escapes stay as written
      {"ordavia://localhost/a%FFb", "a\xEF\xBF\xBD" "b"},            // invalid UTF-8 → U+FFFD
      {"ordavia://localhost/%C3", "\xEF\xBF\xBD"},
      {"ordavia://localhost/%E1%BB", "\xEF\xBF\xBD"},                // a cut sequence is one U+FFFD
      {"ordavia://localhost/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogates are invalid
      {"https://example.org/index.html", "index.html"},              // another origin: the empty path
      {"ordavia://localhost.example.org/x.js", "index.html"},
      {"ordavia://localhost//double", "/double"},
      {"ordavia://localhost//", ""},  // "/" is left, and loses its slash: the lookup falls back
  };
  // A mismatch does not stop the loop, so one run reports every wrong row.
  for (const auto& c : cases) EXPECT_EQ(resolveAssetPath(c.address, kOrigin), c.key) << c.address;
}

// The rows cover the steps in order: the key itself, ".html" added, "/index.html" added, then the
// entry page. For "data" the first three all miss, since the folder has no page of its own.
TEST_F(Protocol, LooksUpWithTheFourFallbacks) {
  const struct {
    std::string_view key, found;
  } cases[] = {
      {"index.html", "index.html"},
      {"index", "index.html"},        // + ".html"
      {"about", "about.html"},        // + ".html"
      {"docs", "docs/index.html"},    // + "/index.html"
      {"data", "index.html"},         // no such file: the entry page
      {"fonts/Noto Sans Regular/65536-65791.pbf", "index.html"},  // a range that is not shipped
      {"sprites/light.json", "sprites/light.json"},
      {"empty.txt", "empty.txt"},
      {"", "index.html"},
  };
  for (const auto& c : cases) {
    const auto found = lookupAsset(*bundle_, c.key);
    // ASSERT is needed here because the next line reads through the result.
    ASSERT_TRUE(found) << c.key;
    EXPECT_EQ(found->key, c.found) << c.key;
  }
  EXPECT_EQ(text(lookupAsset(*bundle_, "index")->bytes), fixture("index.html"));
  // A file of zero bytes is a hit with an empty body and must not be mistaken for a miss.
  EXPECT_TRUE(lookupAsset(*bundle_, "empty.txt")->bytes.empty());
}

// Uses a bundle without index.html, the one case in which the last fallback misses as well.
TEST_F(Protocol, FailsOnlyWhenEvenTheEntryPageIsMissing) {
  const std::vector<std::uint8_t> js = {'1'};
  // The last value is the size before compression: one byte, the character '1'.
  const auto image = buildBundleImage({{"/a.js", brotliCompress(js, 5), 1}});
  ASSERT_TRUE(image);
  const auto bundle = AssetBundle::open(*image);
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(lookupAsset(*bundle, "a.js"));
  // All four candidates miss here. The message names the key that was asked for, not the last path
  // tried.
  const auto missing = lookupAsset(*bundle, "b.js");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "asset not found: b.js");
  // The address resolves to index.html, and the lookup's error text must come through
  // answerAssetRequest() unchanged.
  const auto response = answerAssetRequest(*bundle, *config_, "ordavia://localhost/", kOrigin);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "asset not found: index.html");
}

TEST_F(Protocol, NamesContentTypes) {
  const struct {
    std::string_view address, type;
  } cases[] = {
      {"/", "text/html"},
      {"/favicon.svg", "image/svg+xml"},
      {"/assets/engine.wasm", "application/wasm"},
      {"/assets/app.js", "text/javascript"},
      {"/assets/style.css", "text/css"},
      {"/sprites/light.json", "application/json"},
      {"/sprites/light.png", "image/png"},
      {"/icons/icon-192.png", "image/png"},
      {"/data/gazetteer-test.dbz", "application/gzip"},
      {"/packs/test.pmtiles", "text/html"},
      {"/fonts/Noto%20Sans%20Regular/0-255.pbf", "text/html"},
      {"/data/ref/wards.geojson", "text/html"},
      {"/manifest.webmanifest", "text/html"},
      {"/empty.txt", "text/plain"},
  };
  for (const auto& c : cases) {
    const auto response = get("ordavia://localhost" + std::string(c.address));
    ASSERT_TRUE(response) << c.address;
    EXPECT_EQ(response->contentType, c.type) << c.address;
    // The type is stored twice, as a field and as a header, and the two must agree.
    EXPECT_EQ(header(*response, "Content-Type"), c.type) << c.address;
  }
}

// Calls contentTypeFor() directly with made-up bytes, so that name and content can contradict each
// other.
TEST(ContentType, SignaturesWinExceptForSvgAndUnknownExtensionsAreHtml) {
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0};
  const std::vector<std::uint8_t> woff2 = {'w', 'O', 'F', '2', 0, 1};
  const std::vector<std::uint8_t> woff = {'w', 'O', 'F', 'F', 0, 1};
  // Twelve bytes, the shortest input that can match: the four letters at offset 8 need 8 + 4.
  const std::vector<std::uint8_t> webp = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  // Differs from the sample above in its first four bytes alone, so it fails just the "RIFF" test
  // and falls back to the extension.
  const std::vector<std::uint8_t> notWebp = {'X', 'X', 'X', 'X', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  // Matches no signature, so the rows that use it depend on the extension map alone.
  const std::vector<std::uint8_t> text = {'<', 's', 'v', 'g'};
  EXPECT_EQ(contentTypeFor("logo.svg", png), "image/svg+xml");  // no signature matching for SVG
  EXPECT_EQ(contentTypeFor("x.js", png), "image/png");          // the signature beats the extension
  EXPECT_EQ(contentTypeFor("a.woff2", woff2), "application/font-woff");
  EXPECT_EQ(contentTypeFor("a.woff", woff), "application/font-woff");
  EXPECT_EQ(contentTypeFor("a.bin", webp), "image/webp");
  EXPECT_EQ(contentTypeFor("a.bin", notWebp), "application/octet-stream");
  EXPECT_EQ(contentTypeFor("a.JS", text), "text/javascript");
  EXPECT_EQ(contentTypeFor("a.mjs", text), "text/javascript");
  EXPECT_EQ(contentTypeFor("a.jsonld", text), "application/ld+json");
  EXPECT_EQ(contentTypeFor("a.ico", text), "image/vnd.microsoft.icon");
  EXPECT_EQ(contentTypeFor("a.less", text), "text/css");
  EXPECT_EQ(contentTypeFor("a.mp4", text), "video/mp4");
  EXPECT_EQ(contentTypeFor("a.rtf", text), "application/rtf");
  EXPECT_EQ(contentTypeFor("a.csv", text), "text/csv");
  EXPECT_EQ(contentTypeFor("noextension", text), "text/html");
  EXPECT_EQ(contentTypeFor("a.pmtiles", std::vector<std::uint8_t>{'P', 'M', 'T', 'i', 'l', 'e', 's', 3}), "text/html");
  EXPECT_EQ(contentTypeFor("a.png", {}), "text/html");  // an empty body matches no signature
}

TEST_F(Protocol, SameBytesWithOrWithoutQueryAndForSharedSprites) {
  const auto plain = get("ordavia://localhost/data/ref/wards.geojson");
  const auto query = get("ordavia://localhost/data/ref/wards.geojson?v=3");
  ASSERT_TRUE(plain && query);
  // The query is cut before the lookup, so both addresses reach the same entry.
  EXPECT_EQ(plain->body, query->body);
  EXPECT_EQ(text(plain->body), fixture("data/ref/wards.geojson"));
  const auto light = get("ordavia://localhost/sprites/light.json"), dark = get("ordavia://localhost/sprites/dark.json");
  ASSERT_TRUE(light && dark);
  EXPECT_EQ(light->body, dark->body);
  // Equal data pointers show that the two paths share one stored stream; equal bodies alone would
  // not prove it.
  EXPECT_EQ(bundle_->find("/sprites/light.json")->bytes.data(), bundle_->find("/sprites/dark.json")->bytes.data());
  const auto glyph = get("ordavia://localhost/fonts/Noto%20Sans%20Regular/0-255.pbf");
  ASSERT_TRUE(glyph);
  EXPECT_EQ(text(glyph->body), fixture("fonts/Noto Sans Regular/0-255.pbf"));
}

// All five addresses end at the entry page: two by resolving to it, one by naming it, and two
// through the last fallback. Each answer must carry a nonce of its own.
TEST_F(Protocol, EntryPageCarriesOneFreshStyleNonceInPageAndHeader) {
  std::set<std::string> nonces;
  // The last two name a folder without a page and a glyph range missing from the test site.
  for (const char* address : {"ordavia://localhost/", "", "ordavia://localhost/index.html", "ordavia://localhost/data/",
                              "ordavia://localhost/fonts/Noto%20Sans%20Regular/7936-8191.pbf"}) {
    const auto response = get(address);
    ASSERT_TRUE(response) << address;
    EXPECT_EQ(response->contentType, "text/html");
    const std::string page = text(response->body);
    const std::string policy = header(*response, "Content-Security-Policy");
    std::smatch inPage, inHeader;
    ASSERT_TRUE(std::regex_search(page, inPage, std::regex("<style nonce=\"([0-9]+)\">"))) << page;
    // The semicolon right after the nonce shows that no style hash follows, as
    // answerAssetRequest() passes none.
    ASSERT_TRUE(std::regex_search(policy, inHeader, std::regex("style-src 'self' 'unsafe-inline' 'nonce-([0-9]+)';")))
        << policy;
    // The browser accepts the style element by its nonce only if both numbers are the same.
    EXPECT_EQ(inPage[1], inHeader[1]);
    EXPECT_EQ(page.find("__HOST_"), std::string::npos);
    nonces.insert(inPage[1]);
    // The host's script digests, and no script nonce: the page has no script placeholder.
    std::string scripts = "script-src 'self' 'wasm-unsafe-eval'";
    for (const auto& digest : config_->scriptDigests) scripts += " " + digest;
    // The closing semicolon makes the match exact: nothing may follow the last digest in this
    // directive.
    EXPECT_NE(policy.find(scripts + ";"), std::string::npos) << policy;
    // Both searches find the same place when no nonce stands before script-src. With the exact
    // match above, script-src itself has none either.
    EXPECT_EQ(policy.find("'nonce-", policy.find("script-src")), policy.find("'nonce-"));
  }
  // A set drops duplicates, so five elements mean five different numbers.
  EXPECT_EQ(nonces.size(), 5u);  // every answer has its own
}

// The key "docs" leads to docs/index.html, a page with two script placeholders. They must get
// different numbers, and the header must list both.
TEST_F(Protocol, EveryScriptPlaceholderGetsItsOwnNonce) {
  const auto response = get("ordavia://localhost/docs");
  ASSERT_TRUE(response);
  const std::string page = text(response->body);
  const std::string policy = header(*response, "Content-Security-Policy");
  std::vector<std::string> inPage;
  const std::regex pattern("nonce=\"([0-9]+)\"");
  for (std::sregex_iterator it(page.begin(), page.end(), pattern), end; it != end; ++it) inPage.push_back((*it)[1]);
  // Stops here on any other count, because the lines below index both elements.
  ASSERT_EQ(inPage.size(), 2u);
  EXPECT_NE(inPage[0], inPage[1]);
  for (const auto& n : inPage) EXPECT_NE(policy.find("'nonce-" + n + "'"), std::string::npos);
  EXPECT_EQ(policy.find("'nonce-" + inPage[0] + "'"), policy.find("'nonce-"));  // nonces before digests
  // Together with the check above, this puts both nonces ahead of the first digest.
  EXPECT_LT(policy.find("'nonce-" + inPage[1] + "'"), policy.find(config_->scriptDigests[0]));
}

// Uses a policy without 'self' in script-src and without any style-src, to reach the branches that
// the host's own configuration does not.
TEST(PagePolicy, AddsSelfWhenMissingAndLeavesPagesWithoutPlaceholdersAlone) {
  const std::vector<PolicyDirective> policy = {{"default-src", {"'none'"}}, {"script-src", {"'wasm-unsafe-eval'"}}};
  const auto applied = applyPagePolicy("<script nonce=\"__HOST_SCRIPT_NONCE__\"></script>", "x.html", policy, {"'sha256-A'"});
  // Anchored at both ends, so the whole header is fixed: 'self' goes to the front, the nonce and
  // then the hash to the end.
  EXPECT_TRUE(std::regex_search(applied.header,
                                std::regex("^default-src 'none'; script-src 'self' 'wasm-unsafe-eval' 'nonce-[0-9]+' 'sha256-A'$")))
      << applied.header;
  // With no placeholder and no hash the policy must come out unchanged, still without 'self'. It
  // also shows that the call before did not alter the shared vector.
  const auto plain = applyPagePolicy("<p>x</p>", "x.html", policy, {});
  EXPECT_EQ(plain.page, "<p>x</p>");
  EXPECT_EQ(plain.header, "default-src 'none'; script-src 'wasm-unsafe-eval'");
  // The missing style-src is created at the end of the policy, holding 'self' and the nonce.
  const auto withStyle = applyPagePolicy("<style nonce=\"__HOST_STYLE_NONCE__\">", "x.html", policy, {});
  EXPECT_TRUE(std::regex_search(withStyle.header, std::regex("; style-src 'self' 'nonce-[0-9]+'$"))) << withStyle.header;
}

TEST_F(Protocol, AllowsOnlyTheLocalOriginAndSetsNoCachingOrRangeHeaders) {
  const auto response = get("ordavia://localhost/assets/app.js", "ordavia://localhost");
  ASSERT_TRUE(response);
  EXPECT_EQ(header(*response, "Content-Security-Policy"), "<absent>");  // only HTML pages carry the policy
  // Listing the permitted names makes any additional header fail the test, not just those for
  // caching or ranges.
  for (const auto& [name, value] : response->headers)
    EXPECT_TRUE(name == "Content-Type" || name == "Access-Control-Allow-Origin") << name;
  // A request that claims another origin is answered, but no other origin may read it.
  const std::string_view origins[] = {
      "ordavia://localhost", "", "http://evil.example", "https://evil.example", "null",
      "ordavia://localhost.evil", "ordavia://evil", "file://", "ordavia://localhost\r\nX-Injected: 1",
  };
  // The header must be the same for every claimed origin, because its value comes from the
  // configuration. The entry with a line break shows that no request text reaches it.
  for (const std::string_view origin : origins) {
    for (const char* address : {"ordavia://localhost/assets/app.js", "ordavia://localhost/index.html"}) {
      const auto answer = get(address, origin);
      ASSERT_TRUE(answer) << address;
      EXPECT_EQ(header(*answer, "Access-Control-Allow-Origin"), "ordavia://localhost") << origin << " " << address;
    }
  }
}

// A key is compared with the table's paths as plain text, so ".." has no special meaning and leads
// nowhere. The rows mix raw and encoded dots, slashes and backslashes, zero bytes, invalid UTF-8,
// very long names and another scheme.
TEST_F(Protocol, HostilePathsYieldTableEntriesOrTheEntryPage) {
  const std::string entryPage = fixture("index.html");
  const std::string hostile[] = {
      "ordavia://localhost/../../../../etc/passwd",
      "ordavia://localhost/%2e%2e/%2e%2e/etc/passwd",
      "ordavia://localhost/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd",
      "ordavia://localhost/data/..%2f..%2fhost%2fCMakeLists.txt",
      "ordavia://localhost/..\\..\\etc\\passwd",
      "ordavia://localhost/%5c..%5cetc%5cpasswd",
      "ordavia://localhost/index.html%00.js",
      std::string("ordavia://localhost/index.html\0.js", 35),
      "ordavia://localhost/" + std::string(100000, 'a'),
      "ordavia://localhost/" + std::string(5000, '/'),
      "ordavia://localhost/%C0%AE%C0%AE/etc/passwd",
      "ordavia://localhost/\xC0\xAE\xC0\xAE/etc/passwd",
      "ordavia://localhost/\xFF\xFE",
      "file:///etc/passwd",
      "ordavia://localhost/proc/self/environ",
      "ordavia://localhost/~/.ssh/id_rsa",
  };
  for (const auto& address : hostile) {
    const auto response = get(address);
    ASSERT_TRUE(response) << address;
    // None of these names a file of the table, so each is the entry page.
    EXPECT_EQ(response->contentType, "text/html");
    const std::string page = text(response->body);
    // Looks for an element of the entry page instead of comparing the whole text, which differs
    // from the file by its nonce.
    EXPECT_NE(page.find("<div id=\"root\"></div>"), std::string::npos) << address;
  }
  // An encoded path that does name a table entry still finds exactly that entry.
  const auto dotted = get("ordavia://localhost/data/ref/%2e/wards.geojson");
  // The encoded dot becomes "." and the key "data/ref/./wards.geojson", which misses.
  ASSERT_TRUE(dotted);
  EXPECT_EQ(dotted->contentType, "text/html");  // "./" is not normalised: no such entry
  // Escapes are decoded before the lookup, so "%2f" works as a separator and the key becomes
  // "sprites/light.json".
  EXPECT_EQ(text(get("ordavia://localhost/sprites%2flight.json")->body), fixture("sprites/light.json"));
}

}  // namespace
}  // namespace ordavia
