#pragma once
// What the web view may do with a navigation and with the response it brings: the
// page is never replaced by anything but the application itself, outside pages open
// in the user's browser, and a file is saved only when the user asked for it.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace ordavia {

/// True when `uri` is `localOrigin` itself or an address under it.
bool isLocalAddress(std::string_view uri, std::string_view localOrigin);

enum class NavigationVerdict {
  Load,         // the view follows it
  OpenOutside,  // the user's browser opens it; the view stays
  Ignore,       // nothing happens
};

/// A navigation of the view (`newWindow`: one that asks for a window of its own).
/// The local origin, blob: and about:blank load, and data: when the user asked for
/// it (what a data: or blob: response turns into is decided by decideResponse);
/// http(s) and mailto addresses open outside when the user asked for them;
/// everything else is ignored.
NavigationVerdict decideNavigation(std::string_view uri, bool userGesture, bool newWindow, std::string_view localOrigin);

enum class ResponseVerdict {
  Show,      // the view shows it
  Download,  // it is saved in the download folder
  Ignore,    // dropped; the page stays as it was
};

/// A response that arrived in the view. What would replace the application's page
/// (a main-frame document of another origin: a data: or blob: address) or what the
/// view cannot show becomes a download, but only if the user asked for that
/// navigation (`askedByUser`); otherwise it is dropped.
ResponseVerdict decideResponse(std::string_view uri, bool mainFrameDocument, bool typeSupported, bool askedByUser,
                               std::string_view localOrigin);

/// Remembers the last few navigations the user asked for (a click in the page), so
/// that the response to one of them can be told apart from one a script started.
class UserNavigations {
 public:
  void note(std::string_view uri);
  /// True, once, if `uri` was noted.
  bool take(std::string_view uri);

 private:
  static constexpr std::size_t kKept = 16;
  std::deque<std::string> uris_;
};

}  // namespace ordavia
