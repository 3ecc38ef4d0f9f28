// The running platform's implementations of the core's system interfaces.
#include "platform.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>

namespace ordavia {
namespace {

// Going through char8_t makes the path read the bytes as UTF-8; a plain char string would be read
// in the system's own narrow encoding.
std::filesystem::path fromUtf8(std::string_view text) { return std::u8string(text.begin(), text.end()); }
std::string toUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// 64 draws of 16 bytes give 2016 pairs, so a chance repeat among 2^128 values is negligible and a
// smaller set means a broken generator.
TEST(Platform, RandomBytesDifferEveryTime) {
  std::set<std::array<std::uint8_t, 16>> seen;
  for (int i = 0; i < 64; ++i) {
    std::array<std::uint8_t, 16> bytes{};
    ASSERT_TRUE(systemRandom().fill(bytes));
    seen.insert(bytes);
  }
  EXPECT_EQ(seen.size(), 64u);
  // An empty request must count as success, not as a refusal.
  std::array<std::uint8_t, 0> none{};
  EXPECT_TRUE(systemRandom().fill(none));
}

TEST(Platform, CreatesFilesWithUnicodeNamesOnlyWhenNew) {
  FileSystem& files = systemFiles();
  std::array<std::uint8_t, 8> bytes{};
  ASSERT_TRUE(systemRandom().fill(bytes));
  std::string suffix;
  // Maps each byte to a lowercase letter, for example 27 % 26 = 1 gives 'b', so that runs do not
  // share a folder.
  for (const auto b : bytes) suffix += static_cast<char>('a' + b % 26);
  const auto dir = std::filesystem::temp_directory_path() / fromUtf8("ordavia-nền-tảng-" + suffix);
  std::filesystem::create_directories(dir);
  const std::string folder = toUtf8(dir);

  const std::string path = files.join(folder, "Quy hoạch Hà Nội.geojson");
  EXPECT_EQ(path, toUtf8(dir / fromUtf8("Quy hoạch Hà Nội.geojson")));
  std::string error;
  EXPECT_EQ(files.createNew(path, error), FileSystem::Created::Yes) << error;
  EXPECT_TRUE(std::filesystem::is_regular_file(fromUtf8(path)));
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // size is checked.
  std::ofstream(fromUtf8(path), std::ios::binary) << "giữ nguyên";
  EXPECT_EQ(files.createNew(path, error), FileSystem::Created::AlreadyExists);
  EXPECT_EQ(std::filesystem::file_size(fromUtf8(path)), std::string("giữ nguyên").size()) << "the file is left as it was";

  const FileFacts file = files.facts(path);
  EXPECT_EQ(file.name, "Quy hoạch Hà Nội.geojson");
  EXPECT_EQ(file.regularFileSize, std::optional<std::uint64_t>(std::string("giữ nguyên").size()));
  const FileFacts folderFacts = files.facts(folder);
  EXPECT_EQ(folderFacts.name, "ordavia-nền-tảng-" + suffix);
  EXPECT_FALSE(folderFacts.regularFileSize);
  // The parent folder is not created, so creation has to fail for a reason other than an existing
  // file.
  const std::string missing = files.join(toUtf8(dir / "khong-co"), "x.json");
  EXPECT_FALSE(files.facts(missing).regularFileSize);
  // Emptied first, so that any text found afterwards comes from the failing call.
  error.clear();
  EXPECT_EQ(files.createNew(missing, error), FileSystem::Created::Failed);
  EXPECT_FALSE(error.empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ordavia
