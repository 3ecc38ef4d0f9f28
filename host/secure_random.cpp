#include "secure_random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ordavia {

bool fillSecureRandom(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

std::uint64_t secureRandomU64() {
  std::uint8_t bytes[8];
  // A nonce that is not random would silently weaken the page policy: refuse to go on.
  if (!fillSecureRandom(bytes)) std::abort();
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace ordavia
