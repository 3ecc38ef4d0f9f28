/*
 * Checks how a suggested download name is reduced to a plain file name, and how a free name is
 * then reserved on disk. The reservation test works in a temporary directory of its own and
 * removes it at the end.
 */
#include "downloads.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace ordavia {
namespace {

TEST(Downloads, MakesSafePlainFileNames) {
  // Both slash kinds count as separators and only the last part is kept, so "dir/" leaves nothing
  // and falls back to "download". The control-character case passes its length, 10, because the
  // text contains a NUL that would otherwise end it.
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
  const std::string cut = safeDownloadName(accented);
  // "ệ" takes three bytes in UTF-8, so a cut at exactly 200 bytes would split one; 198 bytes hold
  // 66 whole characters.
  EXPECT_EQ(cut.size() % 3, 0u);
}

TEST(Downloads, NeverReplacesAnExistingFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("ordavia-downloads-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "ban-do.geojson") << "giữ nguyên";
  const auto first = reserveDownloadFile(dir.string(), "ban-do.geojson");
  // The first call has already created "ban-do (1).geojson" as its reservation, so the same
  // request now moves on to (2).
  const auto second = reserveDownloadFile(dir.string(), "ban-do.geojson");
  const auto plain = reserveDownloadFile(dir.string(), "README");
  ASSERT_TRUE(first && second && plain);
  EXPECT_EQ(first->fileName, "ban-do (1).geojson");
  EXPECT_EQ(second->fileName, "ban-do (2).geojson");
  EXPECT_EQ(plain->fileName, "README");
  EXPECT_EQ(first->path, (dir / "ban-do (1).geojson").string());
  std::ifstream kept(dir / "ban-do.geojson");
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "giữ nguyên");
  EXPECT_FALSE(reserveDownloadFile((dir / "missing").string(), "x.json"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ordavia
