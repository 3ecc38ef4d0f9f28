#include "navigation.hpp"

#include <algorithm>

namespace ordavia {
namespace {

std::string_view schemeOf(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) return {};
  return uri.substr(0, colon);
}

bool isWebAddress(std::string_view uri) {
  const std::string_view scheme = schemeOf(uri);
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

}  // namespace

bool isLocalAddress(std::string_view uri, std::string_view localOrigin) {
  return uri.substr(0, localOrigin.size()) == localOrigin &&
         (uri.size() == localOrigin.size() || uri[localOrigin.size()] == '/');
}

NavigationVerdict decideNavigation(std::string_view uri, bool userGesture, bool newWindow, std::string_view localOrigin) {
  const bool outside = isWebAddress(uri) && userGesture;
  // The host has one window: links meant for a new one open in the user's browser.
  if (newWindow) return outside ? NavigationVerdict::OpenOutside : NavigationVerdict::Ignore;
  const std::string_view scheme = schemeOf(uri);
  // blob: addresses carry the page's own downloads (a link with a download name).
  if (isLocalAddress(uri, localOrigin) || scheme == "blob" || uri == "about:blank") return NavigationVerdict::Load;
  // A data: address only after a click: a script cannot send the page there, which
  // would stop what the page is loading even though nothing is shown or saved.
  if (scheme == "data") return userGesture ? NavigationVerdict::Load : NavigationVerdict::Ignore;
  // Anything else (a dropped file's address, for one) never replaces the application.
  return outside ? NavigationVerdict::OpenOutside : NavigationVerdict::Ignore;
}

ResponseVerdict decideResponse(std::string_view uri, bool mainFrameDocument, bool typeSupported, bool askedByUser,
                               std::string_view localOrigin) {
  const bool wouldReplacePage = mainFrameDocument && !isLocalAddress(uri, localOrigin);
  if (!wouldReplacePage && typeSupported) return ResponseVerdict::Show;
  return askedByUser ? ResponseVerdict::Download : ResponseVerdict::Ignore;
}

void UserNavigations::note(std::string_view uri) {
  if (uris_.size() == kKept) uris_.pop_front();
  uris_.emplace_back(uri);
}

bool UserNavigations::take(std::string_view uri) {
  const auto found = std::find(uris_.begin(), uris_.end(), uri);
  if (found == uris_.end()) return false;
  uris_.erase(found);
  return true;
}

}  // namespace ordavia
