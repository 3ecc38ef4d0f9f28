/*
 * Checks the two decisions behind what the window shows, and the memory of addresses the user
 * asked for. Tables of cases feed decideNavigation(), which loads an address, opens it outside or
 * ignores it, and decideResponse(), which shows, downloads or ignores what came back. The last
 * test drives UserNavigations, where note() records an address and take() answers true once for
 * it.
 */
#include "navigation.hpp"

#include <gtest/gtest.h>

namespace ordavia {
namespace {

constexpr std::string_view kOrigin = "ordavia://localhost";

TEST(Navigation, LoadsTheApplicationAndOpensOnlyAskedForWebPagesOutside) {
  using V = NavigationVerdict;
  // Several rows share an address and differ in one flag, so a changed verdict points at that
  // flag: the openstreetmap.org page opens outside with a gesture and is ignored without one.
  const struct {
    std::string_view uri;
    bool gesture, newWindow;
    V verdict;
  } cases[] = {
      {"ordavia://localhost/index.html", false, false, V::Load},
      {"ordavia://localhost", false, false, V::Load},
      {"ordavia://localhost.evil/index.html", true, false, V::Ignore},
      {"blob:ordavia://localhost/0b1c", false, false, V::Load},
      {"data:text/html,<p>x</p>", false, false, V::Ignore},  // a script cannot send the page there
      {"data:text/html,<p>x</p>", true, false, V::Load},  // a click can; the response becomes a download
      {"about:blank", false, false, V::Load},
      {"https://www.openstreetmap.org/copyright", true, false, V::OpenOutside},
      {"https://www.openstreetmap.org/copyright", false, false, V::Ignore},
      {"mailto:lienhe@example.org", true, false, V::OpenOutside},
      {"file:///home/an/Quy%20ho%E1%BA%A1ch.geojson", true, false, V::Ignore},
      {"javascript:alert(1)", true, false, V::Ignore},
      {"https://example.org/", true, true, V::OpenOutside},
      {"https://example.org/", false, true, V::Ignore},
      {"ordavia://localhost/index.html", true, true, V::Ignore},  // one window only
      {"data:text/html,x", true, true, V::Ignore},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the streamed inputs
  // tell which row failed.
  for (const auto& c : cases)
    EXPECT_EQ(decideNavigation(c.uri, c.gesture, c.newWindow, kOrigin), c.verdict)
        << c.uri << " gesture " << c.gesture << " new window " << c.newWindow;
}

TEST(Navigation, SavesAFileOnlyWhenTheUserAskedForIt) {
  using V = ResponseVerdict;
  // The asked flag decides between rows that are otherwise equal: the main-frame blob: address is
  // ignored without it and downloaded with it, while index.html is shown either way.
  const struct {
    std::string_view uri;
    bool mainFrame, supported, asked;
    V verdict;
  } cases[] = {
      {"ordavia://localhost/index.html", true, true, false, V::Show},
      {"ordavia://localhost/assets/app.js", false, true, false, V::Show},
      {"data:text/html,<p>x</p>", false, true, false, V::Show},  // inside a frame of the page
      // A script sending the page to a data: or blob: address: nothing is saved.
      {"data:text/html,<p>x</p>", true, true, false, V::Ignore},
      {"data:application/octet-stream;base64,AAAA", true, false, false, V::Ignore},
      {"blob:ordavia://localhost/0b1c", true, true, false, V::Ignore},
      {"ordavia://localhost/data/x.bin", false, false, false, V::Ignore},
      // The same after a click in the page: saved.
      {"data:text/html,<p>x</p>", true, true, true, V::Download},
      {"blob:ordavia://localhost/0b1c", true, true, true, V::Download},
      {"ordavia://localhost/data/x.bin", false, false, true, V::Download},
      {"ordavia://localhost/index.html", true, true, true, V::Show},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decideResponse(c.uri, c.mainFrame, c.supported, c.asked, kOrigin), c.verdict)
        << c.uri << " main frame " << c.mainFrame << " supported " << c.supported << " asked " << c.asked;
}

TEST(Navigation, RemembersEachAskedForNavigationOnceAndOnlyTheLastFew) {
  UserNavigations asked;
  asked.note("data:text/plain,a");
  // A miss must leave the noted address in place, or the take() after it would fail.
  EXPECT_FALSE(asked.take("data:text/plain,b"));
  EXPECT_TRUE(asked.take("data:text/plain,a"));
  EXPECT_FALSE(asked.take("data:text/plain,a"));  // a second response to it is not asked for
  // Forty notes must push out the first address and keep the last, so the test demands a limit
  // below forty without fixing its exact value.
  for (int i = 0; i < 40; ++i) asked.note("blob:ordavia://localhost/" + std::to_string(i));
  EXPECT_FALSE(asked.take("blob:ordavia://localhost/0"));
  EXPECT_TRUE(asked.take("blob:ordavia://localhost/39"));
}

}  // namespace
}  // namespace ordavia
