/*
 * Exercises drop listing and address resolution with made-up file facts, so no file needs to
 * exist. The tests read addresses out of the JSON that describe returns and feed them, intact or
 * altered, to resolve. Tokens are random, so expectations compare addresses with each other or
 * with a pattern instead of fixed text.
 */
#include "drops.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace ordavia {
namespace {

constexpr std::string_view kOrigin = "ordavia://localhost";

// Facts as the platform would give them: two readable files and a folder.
FileFacts facts(const std::string& path) {
  static const std::map<std::string, FileFacts> known{
      {"/home/an/Quy hoạch.geojson", {"Quy hoạch.geojson", 1234}},
      {"/home/an/thu-muc", {"thu-muc", std::nullopt}},
      {"/home/an/\"la\".json", {"\"la\".json", 0}},
  };
  // at() throws for an unknown path, so a path changed on its way through the class fails the
  // test.
  return known.at(path);
}

// The url of each listed file, in order ("" for one without).
std::vector<std::string> urls(const std::string& json) {
  std::vector<std::string> out;
  // Group 1 is the size and group 2 the url. The name part accepts backslash escapes, so the
  // quoted "la" does not end it early; an unmatched group 2 reads as an empty string.
  const std::regex entry(R"re(\{"name":"(?:[^"\\]|\\.)*","size":(-1|[0-9]+)(?:,"url":"([^"]*)")?\})re");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), entry); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[2].str());
  return out;
}

TEST(DroppedFiles, ListsEachFileWithAnAddressOnlyForReadableOnes) {
  DroppedFiles drop;
  ASSERT_TRUE(drop.replace({"/home/an/Quy hoạch.geojson", "/home/an/thu-muc", "/home/an/\"la\".json"}));
  const std::string json = drop.describe(kOrigin, facts);
  const auto listed = urls(json);
  ASSERT_EQ(listed.size(), 3u) << json;
  EXPECT_TRUE(std::regex_match(listed[0], std::regex("ordavia://localhost/\\.dropped/[0-9a-f]{32}/0"))) << listed[0];
  EXPECT_EQ(listed[1], "");
  // With the last digit removed, places 0 and 2 must agree, which shows that one token serves the
  // whole drop.
  EXPECT_EQ(listed[2].substr(0, listed[2].size() - 1), listed[0].substr(0, listed[0].size() - 1));
  EXPECT_NE(json.find(R"({"name":"Quy hoạch.geojson","size":1234,)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"({"name":"\"la\".json","size":0,)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"({"name":"thu-muc","size":-1})"), std::string::npos) << json;

  const auto first = drop.resolve(listed[0], kOrigin);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->path, "/home/an/Quy hoạch.geojson");
  EXPECT_EQ(first->size, 1234u);
  EXPECT_TRUE(drop.resolve(listed[0] + "?v=1", kOrigin));  // a query names the same file
  // Place 1 is within the list and has the right token; it is refused because the folder got no
  // size.
  EXPECT_FALSE(drop.resolve(listed[0].substr(0, listed[0].size() - 1) + "1", kOrigin));  // the folder
}

TEST(DroppedFiles, RefusesEveryAddressThatIsNotAListedFileOfTheLastDrop) {
  DroppedFiles drop;
  EXPECT_FALSE(drop.resolve("ordavia://localhost/.dropped//0", kOrigin));  // nothing dropped yet
  ASSERT_TRUE(drop.replace({"/home/an/Quy hoạch.geojson"}));
  const std::string old = urls(drop.describe(kOrigin, facts)).at(0);
  // The token is the 32 hex digits right after the prefix; it is kept to build an address that
  // pairs the old token with a valid place.
  const std::string token = old.substr(std::string("ordavia://localhost/.dropped/").size(), 32);
  ASSERT_TRUE(drop.replace({"/home/an/\"la\".json"}));
  EXPECT_FALSE(drop.resolve(old, kOrigin)) << "a new drop leaves nothing of the old one readable";
  const std::string current = urls(drop.describe(kOrigin, facts)).at(0);
  EXPECT_NE(current, old);
  // The place is the single digit 0, so dropping one character leaves an address ending in a
  // slash.
  const std::string prefix = current.substr(0, current.size() - 1);
  // Most entries keep the current token and spoil only the place, so they reach the number check:
  // "00" has a leading zero, "+0" and " 0" do not parse, and "0x0" stops after its first digit.
  // The others fail earlier, on the origin, the prefix or the token.
  const std::string refused[] = {
      prefix + "1",                                   // past the end of the list
      prefix + "00", prefix + "+0", prefix + "-0", prefix + "0x0", prefix + " 0", prefix + "",
      prefix + "18446744073709551616",               // does not fit
      prefix + "0/extra",
      "ordavia://localhost/.dropped/" + token + "/0",  // the old drop's token
      "ordavia://localhost/.dropped/" + std::string(32, '0') + "/0",
      "ordavia://localhost/.dropped/",
      "ordavia://localhost/.dropped/../index.html",
      "ordavia://localhost/.dropped/%2e%2e/0",
      "ordavia://other" + current.substr(std::string("ordavia://localhost").size()),
      "file:///home/an/%22la%22.json",
  };
  for (const auto& address : refused) EXPECT_FALSE(drop.resolve(address, kOrigin)) << address;
  // Checked last, to show that the refusals came from the addresses and not from a drop that
  // answers nothing.
  EXPECT_TRUE(drop.resolve(current, kOrigin));
}

TEST(DroppedFiles, EachDropHasItsOwnAddresses) {
  // Two objects are alive at once with the same path at the same place, so the token is all that
  // differs between their addresses.
  DroppedFiles first, second;
  ASSERT_TRUE(first.replace({"/home/an/Quy hoạch.geojson"}));
  const std::string address = urls(first.describe(kOrigin, facts)).at(0);
  // Another drop of the very same file has its own token.
  ASSERT_TRUE(second.replace({"/home/an/Quy hoạch.geojson"}));
  EXPECT_FALSE(second.resolve(address, kOrigin));
  const auto listed = urls(second.describe(kOrigin, facts)).at(0);
  EXPECT_TRUE(second.resolve(listed, kOrigin));
}

TEST(DroppedFiles, KnowsItsOwnAddressesWhateverFollowsThePrefix) {
  // The prefix includes its closing slash and must start the path, so ".dropped" alone and
  // "data/.dropped/x" do not count. An unknown token such as "abc" still does, because only
  // resolve looks at it.
  const struct {
    std::string_view address;
    bool drop;
  } cases[] = {
      {"ordavia://localhost/.dropped/abc/0", true},
      {"ordavia://localhost/.dropped/", true},
      {"ordavia://localhost/.dropped/x?y#z", true},
      {"ordavia://localhost/.dropped", false},
      {"ordavia://localhost/index.html", false},
      {"ordavia://localhost/data/.dropped/x", false},
      {"ordavia://localhost?/.dropped/x", false},
      {"https://example.org/.dropped/x/0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(DroppedFiles::isDropAddress(c.address, kOrigin), c.drop) << c.address;
}

}  // namespace
}  // namespace ordavia
