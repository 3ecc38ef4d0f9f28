// Small text helpers for Vietnamese names in the data tools.
#pragma once

#include <string>
#include <string_view>

namespace ordavia::text {

// Removes Vietnamese tone and vowel marks, keeping letter case ("Phúc Lợi" -> "Phuc Loi",
// "Đống Đa" -> "Dong Da"). Other characters pass through.
std::string unaccent(std::string_view s);

// Trims spaces and collapses runs of white space into one space.
std::string squeeze(std::string_view s);

}  // namespace ordavia::text
