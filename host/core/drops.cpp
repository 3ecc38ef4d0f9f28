/*
 * Keeps the paths of one drop and maps local addresses back to them. The calls have an order:
 * replace stores paths under a new token, describe records the size of each file while building
 * the page's list, and resolve answers only for places that describe gave a size. All three share
 * token_, paths_ and listedSizes_, the last two being parallel by index.
 */
#include "drops.hpp"

#include <array>
#include <charconv>

#include "basics/json.hpp"
#include "secure_random.hpp"

namespace ordavia {
namespace {

constexpr std::string_view kDropPrefix = "/.dropped/";

// The path part of a local address: query and fragment cut; empty for another origin.
std::string_view localPath(std::string_view address, std::string_view localOrigin) {
  if (const auto cut = address.find_first_of("?#"); cut != std::string_view::npos) address = address.substr(0, cut);
  if (address.substr(0, localOrigin.size()) != localOrigin) return {};
  return address.substr(localOrigin.size());
}

}  // namespace

Expected<bool> DroppedFiles::replace(std::vector<std::string> paths) {
  // Cleared before the random bytes are drawn, so a failure leaves an empty token and no paths,
  // which resolve refuses.
  token_.clear();
  paths_.clear();
  listedSizes_.clear();
  std::array<std::uint8_t, 16> bytes{};
  if (!fillSecureRandom(bytes)) return Expected<bool>::failure("the system random generator failed");
  static constexpr char kHex[] = "0123456789abcdef";
  for (const auto b : bytes) {
    // High half first: 0x3f becomes "3f", and 16 bytes give 32 digits.
    token_ += kHex[b >> 4];
    token_ += kHex[b & 15];
  }
  paths_ = std::move(paths);
  // Until describe runs, no place has a size and resolve refuses them all.
  listedSizes_.assign(paths_.size(), std::nullopt);
  return true;
}

std::string DroppedFiles::describe(std::string_view localOrigin,
                                   const std::function<FileFacts(const std::string& path)>& facts) {
  std::string json = "[";
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    const FileFacts file = facts(paths_[i]);
    listedSizes_[i] = file.regularFileSize;
    if (i > 0) json += ',';
    json += "{\"name\":" + json::quote(file.name) + ",\"size\":";
    if (file.regularFileSize) {
      json += std::to_string(*file.regularFileSize) + ",\"url\":" +
              json::quote(std::string(localOrigin) + std::string(kDropPrefix) + token_ + "/" + std::to_string(i));
    } else {
      json += "-1";
    }
    json += '}';
  }
  return json + "]";
}

bool DroppedFiles::isDropAddress(std::string_view address, std::string_view localOrigin) {
  const std::string_view path = localPath(address, localOrigin);
  return path.substr(0, kDropPrefix.size()) == kDropPrefix;
}

Expected<DroppedFileToServe> DroppedFiles::resolve(std::string_view address, std::string_view localOrigin) const {
  using R = Expected<DroppedFileToServe>;
  std::string_view path = localPath(address, localOrigin);
  if (path.substr(0, kDropPrefix.size()) != kDropPrefix) return R::failure("not a dropped file's address");
  path.remove_prefix(kDropPrefix.size());
  const auto slash = path.find('/');
  // Without the empty-token test, an address with nothing between the slashes would match the
  // token of an object that holds no drop.
  if (token_.empty() || slash == std::string_view::npos || path.substr(0, slash) != token_)
    return R::failure("not a file of the last drop");
  const std::string_view place = path.substr(slash + 1);
  std::size_t index = 0;
  // from_chars stops at the first character that is not a digit, so the end pointer must be
  // compared to reject "0/extra". Refusing a leading zero leaves one spelling for each place: "0"
  // passes, "00" does not.
  const auto parsed = std::from_chars(place.data(), place.data() + place.size(), index);
  if (place.empty() || parsed.ec != std::errc{} || parsed.ptr != place.data() + place.size() ||
      (place.size() > 1 && place.front() == '0') || index >= paths_.size())
    return R::failure("not a file of the last drop");
  if (!listedSizes_[index]) return R::failure("the dropped file was not listed as readable");
  return DroppedFileToServe{paths_[index], *listedSizes_[index]};
}

}  // namespace ordavia
