/*
 * Checks the hashing and encoding helpers against fixed results, then the bridge script, the
 * message check and the host configuration built on them. Messages are put together by hand with a
 * fixed 20-character key, so no page or random generator is needed. The refusal tests also pin the
 * order of the checks, since the error text shows which one stopped a message.
 */
#include "bridge.hpp"

#include <gtest/gtest.h>

#include "config.hpp"
#include "basics/json.hpp"
#include "sha256.hpp"

namespace ordavia {
namespace {

// Writes the high four bits of a byte first, so 0xBA becomes "ba".
std::string hex(const std::array<std::uint8_t, 32>& digest) {
  std::string out;
  for (const auto b : digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// The span points into the text without copying it, so the text must outlive the span.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Sha256, MatchesKnownDigestsAcrossBlockBoundaries) {
  EXPECT_EQ(hex(sha256(bytesOf(""))), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // With the 0x80 byte and the 8-byte length, 56 bytes need 56 + 1 + 8 = 65, one more than a
  // 64-byte block holds.
  EXPECT_EQ(hex(sha256(bytesOf("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits in the first padded block.
  EXPECT_EQ(hex(sha256(bytesOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million bytes are exactly 15625 blocks of 64, so the padding takes a block of its own.
  const std::string million(1000000, 'a');
  EXPECT_EQ(hex(sha256(bytesOf(million))), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// One leftover byte gives two characters and "==", two give three and "=", and three fill a group
// without padding.
TEST(Base64, PadsEveryTailLength) {
  EXPECT_EQ(base64Encode(bytesOf("")), "");
  EXPECT_EQ(base64Encode(bytesOf("f")), "Zg==");
  EXPECT_EQ(base64Encode(bytesOf("fo")), "Zm8=");
  EXPECT_EQ(base64Encode(bytesOf("foo")), "Zm9v");
  EXPECT_EQ(base64Encode(bytesOf("foobar")), "Zm9vYmFy");
  // The source holds the base64 of the raw digest bytes, not of their hex text: BA 78 16, the
  // start of the "abc" digest above, becomes "ungW".
  EXPECT_EQ(scriptDigestSource("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(BridgeScript, FillsAllThreePlaceholders) {
  const std::string key = "0123456789abcdefghij";
  const std::string script = buildBridgeScript("linux", key);
  // The shared prefix finds a leftover of any of the three placeholders. It does not match
  // __DESKTOP_BRIDGE__, which has a single underscore before BRIDGE.
  EXPECT_EQ(script.find("__BRIDGE_"), std::string::npos);
  // The template has no quotes here; they come from the JSON quoting of the value.
  EXPECT_NE(script.find("const osName = \"linux\";"), std::string::npos);
  EXPECT_NE(script.find("const key = \"0123456789abcdefghij\";"), std::string::npos);
  EXPECT_NE(script.find("const encodeMessage = function encodeMessage(key, command, payload)"), std::string::npos);
  EXPECT_NE(script.find("__DESKTOP_BRIDGE__"), std::string::npos);

  const auto scripts = buildHostScripts("linux", key);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], script);
}

TEST(BridgeMessage, AcceptsOnlyTheExactKey) {
  const std::string key = "0123456789abcdefghij";
  const auto ok = checkBridgeMessage(key + "\ndrop.files\nnull", key);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->command, "drop.files");
  EXPECT_EQ(ok->payload, "null");
  // The key plus one character matches at every place of the key, so the length difference, 21 ^
  // 20 = 1, is what refuses it.
  const std::string refused[] = {
      "",
      "drop.files",
      "\ndrop.files\nnull",                       // missing key
      "0123456789abcdefghiJ\ndrop.files\nnull",   // one character differs
      "0123456789abcdefghi\ndrop.files\nnull",    // a prefix of the key
      "0123456789abcdefghijk\ndrop.files\nnull",  // the key plus more
      key + "drop.files",                         // no separators
  };
  for (const auto& text : refused) EXPECT_FALSE(checkBridgeMessage(text, key)) << text;
  EXPECT_FALSE(checkBridgeMessage("\nx\nnull", ""));  // no key configured: nothing is accepted
}

TEST(BridgeMessage, AcceptsOnlyAKnownCommandWithAPayloadOfItsForm) {
  const std::string key = "0123456789abcdefghij";
  struct Case {
    std::string message;  // after the key and its separator
    const char* error;
  };
  // The command ends at the second newline of the whole message, so "extra\nnull" counts as
  // payload, while "drop\nfiles" leaves the command "drop". The explicit length 11 keeps the NUL
  // character, which would otherwise end the string after "drop.files".
  const Case refused[] = {
      {"drop.files\nextra\nnull", "payload does not fit the command"},  // a newline in the command
      {"drop.files\n{\"limit\":1}", "payload does not fit the command"},
      {"drop.files\n", "payload does not fit the command"},
      {"drop.files\nnull ", "payload does not fit the command"},
      {"drop.files\n\"null\"", "payload does not fit the command"},
      {"drop.files \nnull", "unknown command"},
      {"Drop.files\nnull", "unknown command"},
      {"drop.file\nnull", "unknown command"},
      {"drop.filesx\nnull", "unknown command"},
      {std::string("drop.files\0", 11) + "\nnull", "unknown command"},
      {"\nnull", "unknown command"},
      {"drop\nfiles\nnull", "unknown command"},
      {"storage.free\n{}", "payload does not fit the command"},
      {"storage.freed\nnull", "unknown command"},
  };
  for (const auto& c : refused) {
    const auto answer = checkBridgeMessage(key + "\n" + c.message, key);
    ASSERT_FALSE(answer) << c.message;
    EXPECT_EQ(answer.error(), c.error) << c.message;
  }
  // Every known command with its payload is taken.
  for (const auto& known : kBridgeCommands) {
    // Sends null for each command in the table, so a command with another payload form would need
    // its own message here.
    const auto answer = checkBridgeMessage(key + "\n" + std::string(known.name) + "\nnull", key);
    ASSERT_TRUE(answer) << known.name;
    EXPECT_EQ(answer->command, known.name);
  }
  // Spells the name out, because the loop above takes names from the table and would not notice a
  // renamed command.
  EXPECT_TRUE(checkBridgeMessage(key + "\nstorage.free\nnull", key));
  // The key is checked first: a wrong key with an unknown command says so.
  EXPECT_EQ(checkBridgeMessage("0123456789abcdefghiJ\nnope\nnull", key).error(), "wrong bridge key");
}

TEST(HostConfig, ListsTheWindowAndPolicyAndDigestsOfTheInjectedScripts) {
  const auto scripts = buildHostScripts("linux", "0123456789abcdefghij");
  const auto config = buildHostConfig(scripts);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->window.title, "Ordavia");
  EXPECT_EQ(config->window.innerWidth, 1280);
  EXPECT_EQ(config->window.innerHeight, 820);
  EXPECT_EQ(config->window.minWidth, 360);
  EXPECT_EQ(config->window.minHeight, 560);
  EXPECT_EQ(config->localOrigin, config->localScheme + "://localhost");
  // Must stop the test on a mismatch, since the loop below indexes both lists by the same
  // position.
  ASSERT_EQ(config->scriptDigests.size(), scripts.size());
  for (std::size_t i = 0; i < scripts.size(); ++i) EXPECT_EQ(config->scriptDigests[i], scriptDigestSource(scripts[i]));
  // The rendered text is compared whole, so the order of directives and of their sources counts
  // too.
  EXPECT_EQ(renderPolicy(config->pagePolicy),
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https://*.openstreetmap.org "
            "https://tiles.openfreemap.org; font-src 'self' data:; connect-src 'self' blob: data: "
            "https://tiles.openfreemap.org https://tile.openstreetmap.org https://nominatim.openstreetmap.org");
  // An empty script list is an error, not a configuration without digests.
  EXPECT_FALSE(buildHostConfig({}));
}

}  // namespace
}  // namespace ordavia
