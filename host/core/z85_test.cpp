/*
 * Checks the Z85 encoder and decoder against a known vector, the ends of the 32-bit range and
 * malformed input, then uses the decoder to check what makeBridgeKey returns.
 */
#include "z85.hpp"

#include <gtest/gtest.h>

#include <set>

#include "bridge.hpp"

namespace ordavia {
namespace {

TEST(Z85, EncodesTheRfcTestVector) {
  const std::vector<std::uint8_t> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85Encode(bytes), "HelloWorld");
  EXPECT_EQ(z85Decode("HelloWorld"), bytes);
}

TEST(Z85, RoundTripsExtremesAndRejectsBadInput) {
  // One group of zeros and one of the largest value: zero must keep all five characters, since
  // dropping leading zeros would break the fixed group length.
  const std::vector<std::uint8_t> extremes = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  const auto text = z85Encode(extremes);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "00000%nSc0");
  EXPECT_EQ(z85Decode(*text), extremes);
  EXPECT_FALSE(z85Encode(std::vector<std::uint8_t>{1, 2, 3}));  // not a multiple of 4
  EXPECT_FALSE(z85Decode("Hello"
                         "Worl"));                              // not a multiple of 5
  EXPECT_FALSE(z85Decode("Hello World"));                       // space is not in the alphabet
  // 85^5 - 1 is 4437053124, above 4294967295, so five valid characters can still be an invalid
  // group.
  EXPECT_FALSE(z85Decode("#####"));                             // 85^5 - 1 > 2^32 - 1
}

TEST(BridgeKey, IsTwentyZ85CharactersOfSixteenFreshBytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto key = makeBridgeKey();
    ASSERT_TRUE(key);
    ASSERT_EQ(key->size(), 20u);
    const auto bytes = z85Decode(*key);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 16u);
    seen.insert(*key);
  }
  EXPECT_EQ(seen.size(), 64u);  // two runs never share a key
}

}  // namespace
}  // namespace ordavia
