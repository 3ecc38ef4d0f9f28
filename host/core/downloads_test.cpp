/*
 * Checks name cleaning on fixed inputs, then file reservation against a real folder on disk. The
 * disk test plants a file first, reserves the same name twice and looks at both the returned names
 * and what the folder holds. Paths cross between UTF-8 strings and filesystem paths through two
 * helpers.
 */
#include "downloads.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "secure_random.hpp"

namespace ordavia {
namespace {

TEST(Downloads, MakesSafePlainFileNames) {
  // The last case gives its length of 10 because the NUL inside the literal would otherwise end
  // the view after "b".
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"lop-quy-hoach.geojson", "lop-quy-hoach.geojson"},
      {"Lớp của tôi.geojson", "Lớp của tôi.geojson"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\x.geojson", "x.geojson"},
      {".hidden", "hidden"},
      {"...", "download"},
      {"", "download"},
      {"dir/", "download"},
      {std::string_view("a\nb\0c.json", 10), "abc.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeDownloadName(c.in), c.out) << c.in;
  const std::string longName = std::string(300, 'x') + ".geojson";
  EXPECT_LE(safeDownloadName(longName).size(), 200u);
  // A cut never leaves half of a multi-byte character.
  std::string accented;
  for (int i = 0; i < 150; ++i) accented += "ệ";
  // Each character takes 3 bytes, so 450 bytes are cut at 200, which is 66 characters and 2 stray
  // bytes; dropping those leaves 198.
  const std::string cut = safeDownloadName(accented);
  EXPECT_EQ(cut.size() % 3, 0u);
}

// Going through u8string marks the bytes as UTF-8; a path built from plain char would use the
// system's narrow encoding, which on Windows may differ.
std::filesystem::path fromUtf8(std::string_view text) { return std::u8string(text.begin(), text.end()); }
std::string toUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// A fresh, empty folder of its own under the system's temporary folder.
std::filesystem::path freshFolder(std::string_view name) {
  std::uint8_t bytes[8];
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
  // returns void.
  EXPECT_TRUE(fillSecureRandom(bytes));
  std::string suffix;
  for (const auto b : bytes) suffix += static_cast<char>('a' + b % 26);
  const auto dir = std::filesystem::temp_directory_path() / fromUtf8(std::string(name) + "-" + suffix);
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(Downloads, NeverReplacesAnExistingFile) {
  const auto dir = freshFolder("ordavia-tải-về");
  std::ofstream(dir / fromUtf8("bản-đồ.geojson")) << "giữ nguyên";
  const std::string folder = toUtf8(dir);
  const auto first = reserveDownloadFile(folder, "bản-đồ.geojson");
  const auto second = reserveDownloadFile(folder, "bản-đồ.geojson");
  const auto plain = reserveDownloadFile(folder, "README");
  // Fatal, since the lines below dereference all three results.
  ASSERT_TRUE(first && second && plain) << first.error() << second.error() << plain.error();
  EXPECT_EQ(first->fileName, "bản-đồ (1).geojson");
  EXPECT_EQ(second->fileName, "bản-đồ (2).geojson");
  EXPECT_EQ(plain->fileName, "README");
  EXPECT_EQ(first->path, toUtf8(dir / fromUtf8("bản-đồ (1).geojson")));
  EXPECT_TRUE(std::filesystem::is_regular_file(fromUtf8(second->path)));
  EXPECT_EQ(std::filesystem::file_size(fromUtf8(second->path)), 0u);
  {
    // Closed before the folder is removed: Windows does not delete an open file.
    std::ifstream kept(dir / fromUtf8("bản-đồ.geojson"));
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "giữ nguyên");
  }
  // A missing folder is a failure and not a name clash, so the error carries the path and the
  // system's text.
  const auto missing = reserveDownloadFile(toUtf8(dir / "missing"), "x.json");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("x.json: "), std::string::npos) << missing.error();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ordavia
