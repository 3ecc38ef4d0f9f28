#pragma once
// Bytes and numbers from the operating system's cryptographic random generator.
#include <cstdint>
#include <span>

namespace ordavia {

/// Fills `out` from the kernel's CSPRNG (getrandom); false if the kernel refused.
bool fillSecureRandom(std::span<std::uint8_t> out);

/// Eight CSPRNG bytes read as an unsigned 64-bit number; aborts if the kernel refuses.
std::uint64_t secureRandomU64();

}  // namespace ordavia
