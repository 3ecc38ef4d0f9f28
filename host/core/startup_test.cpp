/*
 * Drives prepareHost with the packed site at ORDAVIA_TEST_SITE_BUNDLE, and with Runner in place of
 * the thread with the large stack. Runner calls the work inline and can report that no thread was
 * made, or skip the work, so both thread failures can be produced at will. The first test inspects
 * the prepared result; the second compares the exact error line for each failing input.
 */
#include "startup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "bundle/bundle_writer.hpp"

namespace ordavia {
namespace {

std::vector<std::uint8_t> siteBundle() {
  std::ifstream in(ORDAVIA_TEST_SITE_BUNDLE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the work at once, noting the stack size it was asked for.
struct Runner {
  std::size_t asked = 0;
  // `make` is the result reported to prepareHost. With `run` off and `make` on, the thread seems
  // to have worked but the configuration stays empty, which gives "no result".
  bool make = true, run = true;
  RunOnStack function() {
    // The lambda holds `this`, so the Runner must outlive the function it hands out.
    return [this](std::size_t stack, const std::function<void()>& work) {
      asked = stack;
      if (make && run) work();
      return make;
    };
  }
};

TEST(Startup, PreparesKeyScriptsConfigurationAndTable) {
  const auto web = siteBundle();
  Runner runner;
  const auto prepared = prepareHost(web, "windows", {"window.driver = 1;"}, runner.function());
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_EQ(runner.asked, 8u * 1024 * 1024);
  // Sixteen key bytes in Z85 are four groups of five characters, hence 20.
  EXPECT_EQ(prepared->bridgeKey.size(), 20u);
  ASSERT_EQ(prepared->scripts.size(), 2u);
  EXPECT_NE(prepared->scripts[0].find("const osName = \"windows\";"), std::string::npos);
  EXPECT_NE(prepared->scripts[0].find(prepared->bridgeKey.substr(0, 5)), std::string::npos);
  EXPECT_EQ(prepared->scripts[1], "window.driver = 1;");
  // Every injected script, the driver's included, is allowed by the page policy.
  EXPECT_EQ(prepared->config.scriptDigests.size(), 2u);
  EXPECT_EQ(prepared->config.localOrigin, "ordavia://localhost");
  EXPECT_TRUE(prepared->web.find("/index.html"));
  const auto again = prepareHost(web, "windows", {}, runner.function());
  ASSERT_TRUE(again);
  EXPECT_NE(again->bridgeKey, prepared->bridgeKey) << "a fresh key on every run";
}

TEST(Startup, EachFailureIsOneLineOnTheErrorStream) {
  const auto web = siteBundle();
  const std::vector<std::uint8_t> notABundle{'n', 'o', 't', ' ', 'a', ' ', 'b', 'u', 'n', 'd', 'l', 'e'};
  Runner ok, noThread, neverRan;
  noThread.make = false;
  neverRan.run = false;
  // The bundle is opened last, so the two bad bundles need a working runner to be reached, while
  // the thread failures return before the bundle matters.
  const struct {
    std::span<const std::uint8_t> web;
    Runner* runner;
    std::string_view line;
  } cases[] = {
      {notABundle, &ok, "không khởi động được ứng dụng: not an asset bundle\n"},
      {std::span<const std::uint8_t>(web).first(web.size() - 1), &ok,
       "không khởi động được ứng dụng: asset bundle is truncated\n"},
      {web, &noThread, "unable to create thread with 8MiB stack\n"},
      {web, &neverRan, "building the generated configuration failed: no result\n"},
  };
  for (const auto& c : cases) {
    const auto prepared = prepareHost(c.web, "linux", {}, c.runner->function());
    ASSERT_FALSE(prepared) << c.line;
    EXPECT_EQ(prepared.error(), c.line);
  }
  EXPECT_EQ(startFailureLine("cannot open the display"), "không khởi động được ứng dụng: cannot open the display\n");
}

}  // namespace
}  // namespace ordavia
