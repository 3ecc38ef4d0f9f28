#pragma once
// JSON string literals for text that the host writes into scripts.
#include <string>
#include <string_view>

namespace ordavia {

/// `text` as a JSON string literal that is also safe inside a JavaScript source
/// (control characters, quotes, backslashes, "</" and U+2028/U+2029 escaped).
std::string jsonQuote(std::string_view text);

}  // namespace ordavia
