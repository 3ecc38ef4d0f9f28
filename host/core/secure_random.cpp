#include "secure_random.hpp"

#include <cstdlib>
#include <cstring>

#include "platform.hpp"

namespace ordavia {

bool fillSecureRandom(std::span<std::uint8_t> out) { return systemRandom().fill(out); }

std::uint64_t secureRandomU64() {
  std::uint8_t bytes[8];
  // A nonce that is not random would silently weaken the page policy: refuse to go on.
  if (!fillSecureRandom(bytes)) std::abort();
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace ordavia
