// The search verb as a user calls it: what it prints is always one valid JSON
// document, whatever bytes the query holds, and a query may start with "--".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "gazetteer/commands.hpp"
#include "basics/json.hpp"
#include "search/core/test_fixture.hpp"

namespace ordavia {
namespace {

namespace fs = std::filesystem;

class SearchCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    path_ = (fs::temp_directory_path() / "ordavia-search-command.db").string();
    ASSERT_TRUE(bytes::write_file(path_, testing::buildDatabase(testing::cityRows())));
  }
  static void TearDownTestSuite() { fs::remove(path_); }

  // Runs `gazetteer search` with these words after the verb, through the tool's command
  // table as main() does; returns {exit status, stdout}.
  static std::pair<int, std::string> run(std::vector<std::string> words) {
    std::vector<std::string> argv = {"gazetteer", "search"};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = args::runCommand("gazetteer", gazetteer::commands(), static_cast<int>(raw.size()), raw.data());
    std::string out = ::testing::internal::GetCapturedStdout();
    (void)::testing::internal::GetCapturedStderr();
    return {status, out};
  }

  static inline std::string path_;
};

TEST_F(SearchCommand, PrintsValidJsonForAnyBytes) {
  // Invalid UTF-8 (a lone continuation byte, a cut sequence, an overlong form) around real words.
  for (std::string query : {std::string("H\x80" "ng B\xc3"), std::string("\xc0\xaf ngõ 165"), std::string("Hồ \xff\xfe")}) {
    auto [status, out] = run({"--db", path_, query});
    EXPECT_EQ(status, 0);
    auto doc = json::parse(out);
    ASSERT_TRUE(doc.ok()) << doc.error() << ": " << out;
    ASSERT_NE(doc->find("query"), nullptr);
    EXPECT_NE(doc->find("query")->as_string().find("\xEF\xBF\xBD"), std::string::npos);  // U+FFFD stands in
  }
}

TEST_F(SearchCommand, AnswersWithParseDescriptionAndResults) {
  auto [status, out] = run({"--db", path_, "--limit", "5", "ngõ", "165", "Cầu", "Giấy"});
  ASSERT_EQ(status, 0);
  auto doc = json::parse(out);
  ASSERT_TRUE(doc.ok()) << doc.error();
  const json::Value* answer = doc->find("answer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->find("parsed")->find("kind")->as_string(), "address");
  EXPECT_EQ(answer->find("description")->as_string(), "ngõ 165 · đường/địa danh “cau giay”");
  ASSERT_FALSE(answer->find("results")->items().empty());
  EXPECT_LE(answer->find("results")->items().size(), 5u);
}

TEST_F(SearchCommand, QueryStartingWithDashesGoesAfterSeparator) {
  auto [unknownStatus, unknownOut] = run({"--db", path_, "--hồ"});
  EXPECT_EQ(unknownStatus, 2);  // an unknown option is refused, never searched for or ignored
  EXPECT_EQ(unknownOut, "");

  auto [status, out] = run({"--db", path_, "--", "--hồ", "gươm"});
  ASSERT_EQ(status, 0);
  auto doc = json::parse(out);
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->find("query")->as_string(), "--hồ gươm");
}

}  // namespace
}  // namespace ordavia
