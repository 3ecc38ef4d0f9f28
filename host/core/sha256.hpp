#pragma once
// SHA-256 (FIPS 180-4) and standard base64, for the script digests of the page policy.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ordavia {

/// The SHA-256 digest of `data`.
std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);

/// Standard base64 (RFC 4648, with padding) of `data`.
std::string base64Encode(std::span<const std::uint8_t> data);

/// The policy source 'sha256-<base64 digest>' for a script's exact text.
std::string scriptDigestSource(std::string_view script);

}  // namespace ordavia
