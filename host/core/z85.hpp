#pragma once
// Z85 text encoding of binary data (ZeroMQ RFC 32): every four bytes, read as a
// big-endian 32-bit number, become five characters, most significant first.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ordavia {

/// Encodes `bytes` as Z85; nothing when the length is not a multiple of 4.
std::optional<std::string> z85Encode(std::span<const std::uint8_t> bytes);

/// Decodes Z85 text; nothing when the length is not a multiple of 5, a character
/// is outside the alphabet or a group exceeds 32 bits.
std::optional<std::vector<std::uint8_t>> z85Decode(std::string_view text);

}  // namespace ordavia
