// The builder's old districts: the tree of old units, on small fixtures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gazetteer/build_fixture.hpp"
#include "search/core/verify.hpp"

using namespace ordavia;
using namespace ordavia::gazetteer::testing;

namespace {

const std::string kTreeHeader = "old_district_code,old_district_name,old_ward_code,old_ward_name\n";

}  // namespace

// Goes through the whole build instead of calling load_old_tree alone, so it also covers how the
// builder passes on the error text and whether an output file appears.
TEST(GazetteerOldDistricts, TreeBecomesTheTableAndMustMatchTheMerges) {
  Fixture f("ordavia-gazetteer-old-tree");
  gazetteer::BuildOptions o = f.options();
  // One row ends in CRLF and two in LF, so both line ends are read. Two rows share district 002,
  // which shows that the table has one row per old unit, not per district.
  o.old_tree = f.write("tree.csv", kTreeHeader +
                                       "001,Quận Thử,1,Phường Cũ\r\n"
                                       "002,Thị xã Bên,2,Xã Cũ\n"
                                       "002,Thị xã Bên,3,Xã Khác\n");
  gazetteer::BuildReport r;
  ASSERT_EQ(gazetteer::build(o, r), "");
  EXPECT_EQ(r.old_district_rows, 3u);
  std::string dbz = bytes::read_file(o.out).value_or("");
  EXPECT_TRUE(verifyGazetteer(gunzip(dbz).value_or("")).ok());
  // Ordering by rowid checks that the rows went in as the file lists them. In bare_norm the type
  // word and the marks are gone: "Thị xã Bên" becomes "ben".
  EXPECT_EQ(column(dbz, f.dir, "SELECT code || '|' || name || '|' || bare_norm || '|' || unit_code || '|' || unit_name "
                               "FROM old_districts ORDER BY rowid"),
            (std::vector<std::string>{"001|Quận Thử|thu|1|Phường Cũ", "002|Thị xã Bên|ben|2|Xã Cũ",
                                      "002|Thị xã Bên|ben|3|Xã Khác"}));

  // A tree that does not hold the merges file's units, or is not such a tree, is refused
  // with the reason, and nothing is written.
  const std::pair<std::string, std::string> bad[] = {
      {kTreeHeader + "001,Quận Thử,1,Phường Cũ\n002,Thị xã Bên,2,Xã Cũ\n", "lacks the old unit 3 (Xã Khác)"},
      {kTreeHeader + "001,Quận Thử,1,Phường Cũ\n002,Thị xã Bên,2,Xã Cũ\n002,Thị xã Bên,3,Xã Khác\n002,Thị xã Bên,4,Xã Mới\n",
       "the old unit 4 (Xã Mới) is not in the merges file"},
      {kTreeHeader + "001,Quận Thử,1,Phường Cũ\n002,Thị xã Bên,2,Xã Khác\n002,Thị xã Bên,3,Xã Khác\n",
       "the old unit 2 is Xã Khác, the merges file names it Xã Cũ"},
      {kTreeHeader + "001,Thử,1,Phường Cũ\n", "is not named Quận, Huyện or Thị xã"},
      {kTreeHeader + "001,Quận Thử,1\n", "expected 4 fields"},
      {"code,name\n001,Quận Thử,1,Phường Cũ\n", "the header is not"},
  };
  // The successful build above left its output behind; without this removal the check that a
  // refused build writes nothing would fail.
  fs::remove(o.out);
  for (const auto& [content, why] : bad) {
    SCOPED_TRACE(content);
    o.old_tree = f.write("bad.csv", content);
    std::string err = gazetteer::build(o, r);
    // Only a part of the message is compared, because the full text also holds the path of the
    // fixture file.
    EXPECT_NE(err.find(why), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(o.out));
  }
  // Without a merges file there is nothing to check the tree against, so the build must refuse it
  // and name the option that is needed.
  o.old_tree = f.write("tree.csv", kTreeHeader + "001,Quận Thử,1,Phường Cũ\n");
  o.ward_merges.clear();
  EXPECT_NE(gazetteer::build(o, r).find("--ward-merges"), std::string::npos);
}

