/*
 * Checks the JSON, gzip and UTF-8 helpers through their public functions, mostly with tables of
 * inputs and exact expected results. The JSON cases pin down number layout, string escaping and
 * which texts the parser refuses; quoting is also tested by parsing its result back. The gzip
 * cases cover repeatable bytes, round trips, truncation and joined members, and the UTF-8 ones how
 * many replacement characters a malformed sequence yields. The tests share no state and can run in
 * any order.
 */
#include "basics/json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "basics/gzip.hpp"
#include "basics/utf8.hpp"

namespace ordavia {
namespace {

// The values sit on both sides of the layout switches in formatNumber: 1e21 takes an exponent
// while a 21-digit integer does not, and 1e-7 takes one while 0.000001 does not.
TEST(JsonNumbers, LikeJavaScript) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0"}, {-0.0, "0"}, {100, "100"}, {21.0287, "21.0287"}, {37.95, "37.95"}, {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"}, {123456789012345680000.0, "123456789012345680000"}, {1e-7, "1e-7"}, {0.000001, "0.000001"},
      {-1.5e-9, "-1.5e-9"}, {2e-7 * 3, "6e-7"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(json::formatNumber(value), text);
  EXPECT_EQ(json::toFixed(21.0287, 6), "21.028700");
  // The sign comes from the input, not from the rounded digits, so a tiny negative value keeps its
  // minus.
  EXPECT_EQ(json::toFixed(-0.0000001, 6), "-0.000000");
  EXPECT_EQ(json::toFixed(9.9999995, 6), "9.999999");  // below the tie in binary
  EXPECT_EQ(json::toFixed(0.5, 0), "1");
}

TEST(JsonParse, StringsAndErrors) {
  auto v = json::parse(R"({"a":"\u1ec7\ud83d\ude00\n","b":[1,-2.5e3,true,null]})");
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v->find("a")->as_string(), "ệ😀\n");
  EXPECT_EQ(v->find("b")->items()[1].as_number(), -2500);
  for (const char* bad : {"{\"a\":}", "[1,]", "01", "\"\x01\"", "nul", "[1] x", "\"\\x\""}) {
    EXPECT_FALSE(json::parse(bad).ok()) << bad;
  }
  // A hundred nested arrays are well-formed JSON but exceed the parser's depth limit.
  EXPECT_FALSE(json::parse(std::string(100, '[') + std::string(100, ']')).ok());
}

TEST(Json, ParsesDocumentsAndReportsErrors) {
  auto r = json::parse(R"({"a":[1,-2.5e2,true,null],"s":"Ph\u1ed1 \"x\"","o":{}})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["a"].size(), 4u);
  EXPECT_EQ((*r)["a"][1].as_number(), -250);
  EXPECT_TRUE((*r)["a"][3].is_null());
  EXPECT_EQ((*r)["s"].as_string(), "Phố \"x\"");
  EXPECT_TRUE((*r)["missing"].is_null());
  for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "\"\\x\"", "1 2", "[\"a\nb\"]", "tru"})
    EXPECT_FALSE(json::parse(bad).ok()) << bad;
}

TEST(Json, FormatsNumbersWithAtMostSixDecimals) {
  EXPECT_EQ(json::formatFixed(105.853088), "105.853088");
  EXPECT_EQ(json::formatFixed(105.8534200001), "105.85342");
  EXPECT_EQ(json::formatFixed(21.0), "21");
  EXPECT_EQ(json::formatFixed(-0.0000001), "0");
  std::string s;
  json::appendString(s, "a\"b\\c\n\x01");
  EXPECT_EQ(s, "\"a\\\"b\\\\c\\n\\u0001\"");
}

TEST(Gzip, IsDeterministicAndRoundTrips) {
  // Longer than the 65536-byte chunk that gunzip inflates into, so the round trip needs more than
  // one pass of its loop.
  std::string text(100000, 'x');
  for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  std::string a = gzip(text).value();
  EXPECT_EQ(a, gzip(text).value());
  ASSERT_GE(a.size(), 10u);
  EXPECT_EQ(static_cast<unsigned char>(a[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(a[1]), 0x8B);
  EXPECT_EQ(a[3] & 0x08, 0);                   // no file name
  EXPECT_EQ(a.substr(4, 4), std::string(4, '\0'));  // mtime 0
  EXPECT_EQ(gunzip(a).value_or(""), text);
  EXPECT_FALSE(gunzip("not gzip"));
}

TEST(JsonQuote, EscapesWhatCouldBreakOutOfAScript) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"linux", "\"linux\""},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nbreak\t", R"("line\nbreak\t")"},
      {std::string_view("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"</script>", R"("<\/script>")"},
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
      {"Hà Nội", "\"Hà Nội\""},
      {"a\x7F", R"("a\u007f")"},
      // Malformed UTF-8 never reaches the output: U+FFFD stands in.
      {"H\x80ng", "\"H\xEF\xBF\xBDng\""},
      {"\xC0\xAF/", "\"\xEF\xBF\xBD\xEF\xBF\xBD/\""},
      {"B\xC3", "\"B\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::quote(c.in), c.out) << c.in;
    // Reading the literal back must give the repaired input, which shows that the escapes change
    // only the spelling.
    auto back = json::parse(json::quote(c.in));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->as_string(), utf8::repaired(c.in));
  }
}

TEST(Utf8, ReplacesMalformedInputLikeTextDecoder) {
  const struct {
    std::string_view in;
    std::u32string out;
  } cases[] = {
      {"Hà", U"Hà"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\x80", U"\uFFFD"},                       // a lone continuation byte
      {"\xC0\xAF", U"\uFFFD\uFFFD"},            // an overlong '/'
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xE1\xBA", U"\uFFFD"},                  // cut short: one for the whole prefix
      {"\xE1\xBAx", U"\uFFFDx"},
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::decode(c.in), c.out) << c.in;
    // Input counts as valid exactly when encoding the expected code points gives back the same
    // bytes; a replaced sequence breaks that equality.
    EXPECT_EQ(utf8::valid(c.in), utf8::encode(c.out) == c.in) << c.in;
  }
  std::string out;
  utf8::append(out, 0xD800);
  utf8::append(out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Gzip, RefusesTruncatedAndForeignData) {
  const std::string packed = gzip(std::string(5000, 'a') + "end").value();
  // Dropping six bytes cuts into the eight-byte trailer of checksum and length, so the compressed
  // text is complete but the stream never reaches its end.
  EXPECT_FALSE(gunzip(packed.substr(0, packed.size() - 6)));
  EXPECT_FALSE(gunzip(""));
  EXPECT_EQ(gunzip(packed + packed).value_or(""), std::string(5000, 'a') + "end" + std::string(5000, 'a') + "end");
}

}  // namespace
}  // namespace ordavia
