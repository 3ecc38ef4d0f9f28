// Small text helpers for Vietnamese names in the data tools.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ordavia::text {

// Removes Vietnamese tone and vowel marks, keeping letter case ("Phúc Lợi" -> "Phuc Loi",
// "Đống Đa" -> "Dong Da"). Other characters pass through.
std::string unaccent(std::string_view s);

// Trims spaces and collapses runs of white space into one space.
std::string squeeze(std::string_view s);

// The pieces of `s` between each `sep` (empty pieces included: "a,,b" gives three).
std::vector<std::string> split(std::string_view s, char sep);

}  // namespace ordavia::text
