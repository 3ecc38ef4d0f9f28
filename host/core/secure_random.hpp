#pragma once
// Bytes and numbers from the operating system's cryptographic random generator.
#include <cstdint>
#include <span>

namespace ordavia {

/// Fills `out` from the system CSPRNG (systemRandom()); false if the system refused.
bool fillSecureRandom(std::span<std::uint8_t> out);

/// Eight CSPRNG bytes read as an unsigned 64-bit number; aborts if the system refuses.
std::uint64_t secureRandomU64();

}  // namespace ordavia
