/*
 * Checks the query parser from typed text to the strings users see. Tables of typed text run
 * through `parseAddress` and `parseCoordinate`, and further tests cover how `parseQuery` chooses
 * between the two, the degree arithmetic, the search result of a coordinate, the description line
 * and the JSON forms. Loops print the typed text with each failure, so a broken row can be found
 * by its input. Expected strings are exact, Vietnamese wording included, so a change of wording or
 * number format in the parser has to be made here too.
 */
#include "search/core/parse.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "basics/json.hpp"

namespace ordavia {
namespace {

// Rows fill this by position: house number, alleys, street, ward, district. Street comes before
// ward and district, unlike in `ParsedAddress`, and a row with two of them exchanged still
// compiles because the types are the same.
struct AddressCase {
  std::string typed;
  std::optional<std::string> houseNumber;
  std::vector<Alley> alleys;
  std::optional<std::string> street;
  std::optional<std::string> ward;
  std::optional<std::string> district;
};

// Marks a part that must be absent, which is different from a part that is present but empty.
std::optional<std::string> none() { return std::nullopt; }

// Uses EXPECT throughout, so one wrong field hides neither the other fields of its row nor the
// later rows. `raw` and `text` are not compared here.
void expectParses(const std::vector<AddressCase>& cases) {
  for (const auto& c : cases) {
    ParsedAddress p = parseAddress(c.typed);
    EXPECT_EQ(p.houseNumber, c.houseNumber) << c.typed;
    EXPECT_EQ(p.alleys, c.alleys) << c.typed;
    EXPECT_EQ(p.street, c.street) << c.typed;
    EXPECT_EQ(p.ward, c.ward) << c.typed;
    EXPECT_EQ(p.district, c.district) << c.typed;
  }
}

// Position decides what a short word means: "P." after a comma opens a ward, while in "12 p Láng"
// the "p" stays in the street, "p lang". An alley word needs a number, so "ngõ Huế" is a street.
// One letter may follow a house number ("12a" gives "12A"), but "12ab" is no house number and goes
// to the street whole.
TEST(ParseAddress, Table) {
  const std::vector<AddressCase> cases = {
      {"Hồ Hoàn Kiếm", none(), {}, "ho hoan kiem", none(), none()},
      {"ngõ 165 Cầu Giấy", none(), {{"ngo", "165"}}, "cau giay", none(), none()},
      {"phường Ba Đình", none(), {}, none(), "ba dinh", none()},
      {"Số 5 ngách 4/12 ngõ 165 Cầu Giấy, P. Dịch Vọng, Q. Cầu Giấy, Hà Nội", "5",
       {{"ngach", "4/12"}, {"ngo", "165"}}, "cau giay", "dich vong", "cau giay"},
      {"12 Hàng Bài phường Hàng Bài quận Hoàn Kiếm thành phố Hà Nội", "12", {}, "hang bai", "hang bai", "hoan kiem"},
      {"sn 12a/3 ng 5 Kim Mã", "12A/3", {{"ngo", "5"}}, "kim ma", none(), none()},
      {"12ab Kim Mã", none(), {}, "12ab kim ma", none(), none()},
      {"12 p Láng", "12", {}, "p lang", none(), none()},
      {"Hà Nội", none(), {}, none(), none(), none()},
      // House numbers are upper-cased, alley values are not.
      {"12a ngõ 5a Kim Mã", "12A", {{"ngo", "5a"}}, "kim ma", none(), none()},
      // A second ward segment goes to the street.
      {"phường A, phường B", none(), {}, "phuong b", "a", none()},
      {"hẻm 52/11/76 kiệt 3 Gia Quất", none(), {{"hem", "52/11/76"}, {"kiet", "3"}}, "gia quat", none(), none()},
      {"số nhà 7 Lý Thái Tổ; TP Hà Nội", "7", {}, "ly thai to", none(), none()},
      {"34 Hàng Giấy", "34", {}, "hang giay", none(), none()},
      {"5/ Hàng Đào", "5", {}, "/ hang dao", none(), none()},
      {"12_3 Láng", "12", {}, "3 lang", none(), none()},  // fold turns "_" into a separator
      {"x Đông Hội\nh Đông Anh", none(), {}, none(), "dong hoi", "dong anh"},
      {"ngõ Huế", none(), {}, "ngo hue", none(), none()},
      // A unit word right after another one is part of the name, not a new segment.
      {"12 Trường Chinh phường Phương Liệt", "12", {}, "truong chinh", "phuong liet", none()},
      {"Phố Hàng Bún phường Quán Thánh", none(), {}, "pho hang bun", "quan thanh", none()},
      {"Trần Phú thị xã Sơn Tây", none(), {}, "tran phu", none(), "son tay"},
      {"Nguyễn Trãi phường Xa La", none(), {}, "nguyen trai", "xa la", none()},
  };
  expectParses(cases);
}

// Old districts (quận, huyện, thị xã), written in full or short, with or without
// diacritics, alone or after the ward: the district part without its type word.
TEST(ParseAddress, OldDistricts) {
  // In "Thị xã Sơn Tây, Hà Nội" the street stays absent: the city name is dropped, not left over
  // as a street.
  const std::vector<AddressCase> cases = {
      {"quận Cầu Giấy", none(), {}, none(), none(), "cau giay"},
      {"quan cau giay", none(), {}, none(), none(), "cau giay"},
      {"Q. Cầu Giấy", none(), {}, none(), none(), "cau giay"},
      {"QUẬN HAI BÀ TRƯNG", none(), {}, none(), none(), "hai ba trung"},
      {"huyện Gia Lâm", none(), {}, none(), none(), "gia lam"},
      {"huyen gia lam", none(), {}, none(), none(), "gia lam"},
      {"H. Gia Lâm", none(), {}, none(), none(), "gia lam"},
      // "xã" inside "thị xã" is not a commune.
      {"thị xã Sơn Tây", none(), {}, none(), none(), "son tay"},
      {"thi xa son tay", none(), {}, none(), none(), "son tay"},
      {"TX Sơn Tây", none(), {}, none(), none(), "son tay"},
      {"Thị xã Sơn Tây, Hà Nội", none(), {}, none(), none(), "son tay"},
      {"12 Trần Duy Hưng, Q. Cầu Giấy", "12", {}, "tran duy hung", none(), "cau giay"},
      {"Xuân Thủy quận Cầu Giấy", none(), {}, "xuan thuy", none(), "cau giay"},
      {"phường Sơn Lộc thị xã Sơn Tây", none(), {}, none(), "son loc", "son tay"},
      {"thị trấn Trâu Quỳ, huyện Gia Lâm", none(), {}, none(), "trau quy", "gia lam"},
      {"xa lien ha, huyen dong anh", none(), {}, none(), "lien ha", "dong anh"},
      // Only the first district counts; a second one goes to the street.
      {"quận Ba Đình, quận Tây Hồ", none(), {}, "quan tay ho", none(), "ba dinh"},
  };
  expectParses(cases);
}

TEST(ParseAddress, RawAndText) {
  // The end mixes a no-break space with a plain one, and both must go. `raw` keeps case,
  // diacritics and the comma; `text` is folded but still holds "so 5", which `street` no longer
  // has.
  ParsedAddress p = parseAddress("  Số 5, Phố Huế\u00A0 ");
  EXPECT_EQ(p.raw, "Số 5, Phố Huế");
  EXPECT_EQ(p.text, "so 5 pho hue");
  EXPECT_EQ(p.street, "pho hue");
}

// `lat` and `lon` are the values expected after any reordering, so latitude stands first even
// where the typed text starts with the longitude.
struct CoordinateCase {
  std::string typed;
  double lat, lon;
  bool inHanoi, swapped;
};

TEST(ParseCoordinate, Table) {
  // 21°01′42″ is 21 + 1/60 + 42/3600, about 21.028333; the longitude below comes to 105.8525.
  const double dmsLat = 21 + 1.0 / 60 + 42.0 / 3600;
  const double dmsLon = 105 + 51.0 / 60 + 9.0 / 3600;
  // A comma can be a decimal point or a separator: "21,0287 105,8525" holds two decimals, but
  // "21,105" is the pair 21 and 105. A pair such as "12 34", where either number could be a
  // latitude, keeps its typed order.
  const std::vector<CoordinateCase> cases = {
      {"21.0287, 105.8525", 21.0287, 105.8525, true, false},
      {"105.8525, 21.0287", 21.0287, 105.8525, true, true},
      {"21,0287 105,8525", 21.0287, 105.8525, true, false},
      {"21,0287, 105,8525", 21.0287, 105.8525, true, false},
      {"21.0287;105.8525", 21.0287, 105.8525, true, false},
      {"21,105", 21, 105, false, false},
      {"21°01′42″N 105°51′09″E", dmsLat, dmsLon, true, false},
      {"105°51′09″E 21°01′42″N", dmsLat, dmsLon, true, false},  // hemisphere rule, not marked
      {"105°51′09″ 21°01′42″", dmsLat, dmsLon, true, true},     // order rule, marked
      {"21º 1' 42'' n, 105º 51' 9\" e", dmsLat, dmsLon, true, false},
      {"21°01′42,5″S 105°51′E", -(21 + 1.0 / 60 + 42.5 / 3600), 105.85, false, false},
      {"xem tại 21°N;105°E nhé", 21, 105, false, false},
      {"12 34", 12, 34, false, false},
      {"10, 20", 10, 20, false, false},
      {"-21.0287, 105.8525", -21.0287, 105.8525, false, false},
      {"https://example.org/maps/@21.0287,105.8525,17z", 21.0287, 105.8525, true, false},
      {"@105.8525,21.0287", 21.0287, 105.8525, true, true},
      {"\u3000 21.0287 \t 105.8525 \u00A0", 21.0287, 105.8525, true, false},
  };
  for (const auto& c : cases) {
    auto p = parseCoordinate(c.typed);
    // ASSERT, because the lines below dereference `p`; a row that fails to parse therefore ends
    // the whole table.
    ASSERT_TRUE(p.has_value()) << c.typed;
    EXPECT_NEAR(p->lat, c.lat, 1e-12) << c.typed;
    EXPECT_NEAR(p->lon, c.lon, 1e-12) << c.typed;
    EXPECT_EQ(p->inHanoi, c.inHanoi) << c.typed;
    EXPECT_EQ(p->swapped, c.swapped) << c.typed;
  }
}

TEST(ParseCoordinate, NotCoordinates) {
  // "200, 300" is out of range in either order. A trailing word spoils a decimal pair, although
  // degree forms are found inside a sentence. "@21,105" fails where plain "21,105" parses. The
  // last text, 1 followed by 400 zeros, is larger than a double can hold.
  for (std::string typed : std::vector<std::string>{"200, 300", "21.0287, 105.8525 nhà", "1234", "12.5.3", "ngõ 165", "", "21°", "@21,105",
                            "1" + std::string(400, '0') + " 5"}) {
    EXPECT_FALSE(parseCoordinate(typed).has_value()) << typed;
  }
}

// Long digit runs (pasted text, a held key) still read correctly; how fast is the
// benchmark's business (engine_bench: BM_ParseLongDigits).
TEST(ParseCoordinate, LongDigitRuns) {
  const std::string run(30000, '7');
  struct Case {
    std::string typed;
    bool coordinate;
    double lat, lon;
  };
  // The run of sevens serves as a whole number and as decimals: after "21." it approaches 21 +
  // 7/9. The 20000 nines round up to 106. Rows marked false never use their last two numbers.
  const Case cases[] = {
      {run, false, 0, 0},
      {run + " " + run, false, 0, 0},
      {"21." + std::string(20000, '0') + "1, 105.85", true, 21.0, 105.85},
      {"21.03 105." + std::string(20000, '9'), true, 21.03, 106.0},
      {"21°1'1." + run + "\" N 105°51' E", true, 21.0 + 1.0 / 60 + 1.7777777 / 3600, 105.85},
      {"@21." + run + ",105.1", true, 21.0 + 7.0 / 9, 105.1},
  };
  for (const auto& c : cases) {
    auto p = parseCoordinate(c.typed);
    // The message is cut to 40 characters, since the typed texts here are tens of thousands long.
    ASSERT_EQ(p.has_value(), c.coordinate) << c.typed.substr(0, 40);
    if (!p) continue;
    // Looser than the 1e-12 of the table above: 1.7777777 seconds is itself cut short, which alone
    // puts the expected latitude about 2e-11 degrees off.
    EXPECT_NEAR(p->lat, c.lat, 1e-6) << c.typed.substr(0, 40);
    EXPECT_NEAR(p->lon, c.lon, 1e-6) << c.typed.substr(0, 40);
  }
}

TEST(ParseQuery, Dispatch) {
  EXPECT_TRUE(std::holds_alternative<std::monostate>(parseQuery(" \u2003\t")));
  EXPECT_TRUE(std::holds_alternative<ParsedCoordinate>(parseQuery("12 34")));
  auto q = parseQuery("200, 300");
  // Being out of range is not an error: the text falls through to the address parse, where 200
  // becomes the house number and 300 the street.
  ASSERT_TRUE(std::holds_alternative<ParsedAddress>(q));
  EXPECT_EQ(std::get<ParsedAddress>(q).houseNumber, "200");
  EXPECT_EQ(std::get<ParsedAddress>(q).street, "300");
}

TEST(DmsToDegrees, Forms) {
  EXPECT_DOUBLE_EQ(dmsToDegrees("21", "30", "0", "s"), -21.5);
  EXPECT_DOUBLE_EQ(dmsToDegrees("105", "0", "36,0", "E"), 105.01);
  EXPECT_DOUBLE_EQ(dmsToDegrees("10"), 10);
  // The sign applies to the whole sum: 10 + 6/60 is 10.1, then negated. Negating the degrees alone
  // would give -9.9.
  EXPECT_DOUBLE_EQ(dmsToDegrees("10", "6", "0", "W"), -10.1);
}

TEST(CoordinateResult, Fields) {
  SearchResult r = coordinateResult(*parseCoordinate("21.0287, 105.8525"));
  // The id writes each number in its short form, while the title pads it to six decimals.
  EXPECT_EQ(r.id, "coord:21.0287,105.8525");
  EXPECT_EQ(r.title, "21.028700, 105.852500");
  EXPECT_EQ(r.subtitle, "Tọa độ WGS84");
  EXPECT_EQ(r.kind, "coordinate");
  EXPECT_EQ(r.confidence, "exact");
  EXPECT_EQ(r.note, "Vị trí đúng theo tọa độ bạn nhập.");
  EXPECT_EQ(r.source, "Người dùng nhập");
  EXPECT_EQ(r.score, 100);
  EXPECT_FALSE(r.bbox.has_value());

  EXPECT_EQ(coordinateResult(*parseCoordinate("105.8525, 21.0287")).note, "Đã hiểu là (vĩ độ, kinh độ) sau khi đảo thứ tự.");
  EXPECT_EQ(coordinateResult(*parseCoordinate("12 34")).note, "Tọa độ nằm ngoài phạm vi Hà Nội.");
  // 34 and 12 stay as typed, so the note has no sentence about a changed order.
  EXPECT_EQ(coordinateResult(*parseCoordinate("34 12")).note, "Tọa độ nằm ngoài phạm vi Hà Nội.");
  // Built by hand as lat, lon, inHanoi, swapped, to get both sentences into one note, the one
  // about the order first.
  ParsedCoordinate both{50, 100, false, true};
  EXPECT_EQ(coordinateResult(both).note, "Đã hiểu là (vĩ độ, kinh độ) sau khi đảo thứ tự. Tọa độ nằm ngoài phạm vi Hà Nội.");
  ParsedCoordinate tie{0.0078125, -0.0000005, false, false};  // an exact binary tie; 5e-7 lies just below one
  // 0.0078125 lies exactly halfway between 0.007812 and 0.007813 and must go up; rounding halves
  // to even would give 0.007812. The longitude rounds to zero but keeps its minus sign.
  EXPECT_EQ(coordinateResult(tie).title, "0.007813, -0.000000");
  EXPECT_EQ(coordinateResult(tie).id, "coord:0.0078125,-5e-7");
}

TEST(DescribeAddress, Parts) {
  // Alleys keep their typed order and get their diacritics back, while street, ward and district
  // are shown folded, in quotes.
  EXPECT_EQ(describeAddress(parseAddress("Số 5 ngách 4/12 ngõ 165 Cầu Giấy, P. Dịch Vọng, Q. Cầu Giấy, Hà Nội")),
            "số 5 · ngách 4/12 · ngõ 165 · đường/địa danh “cau giay” · phường/xã “dich vong” · quận/huyện cũ “cau giay”");
  EXPECT_EQ(describeAddress(parseAddress("hẻm 3 kiệt 4 Láng")), "hẻm 3 · kiệt 4 · đường/địa danh “lang”");
  EXPECT_EQ(describeAddress(parseAddress("Hà Nội")), "");
}

TEST(ParsedQueryJson, Forms) {
  // The typed quotation marks survive in `raw`, so the JSON is valid only if they are escaped. The
  // text also fills every optional part, which the dereferences below rely on.
  ParsedAddress p = parseAddress("Số 5 ngách 4/12 ngõ 165 \"Cầu Giấy\", P. Dịch Vọng, Q. Cầu Giấy");
  auto doc = json::parse(toJson(p));
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->find("kind")->as_string(), "address");
  EXPECT_EQ(doc->find("raw")->as_string(), p.raw);
  EXPECT_EQ(doc->find("text")->as_string(), p.text);
  EXPECT_EQ(doc->find("houseNumber")->as_string(), *p.houseNumber);
  EXPECT_EQ(doc->find("street")->as_string(), *p.street);
  EXPECT_EQ(doc->find("ward")->as_string(), *p.ward);
  EXPECT_EQ(doc->find("district")->as_string(), *p.district);
  const auto& alleys = doc->find("alleys")->items();
  // Stops here on a different count, since the loop indexes both lists by the same `i`.
  ASSERT_EQ(alleys.size(), p.alleys.size());
  for (size_t i = 0; i < alleys.size(); ++i) {
    EXPECT_EQ(alleys[i].find("type")->as_string(), p.alleys[i].type);
    EXPECT_EQ(alleys[i].find("value")->as_string(), p.alleys[i].value);
  }
  EXPECT_EQ(toJson(parseQuery("")), "null");
  // Compared as text, so key order and number format are fixed as well as the values.
  EXPECT_EQ(toJson(parseQuery("21.0287, 105.8525")),
            R"({"kind":"coordinate","lat":21.0287,"lon":105.8525,"inHanoi":true,"swapped":false})");
}

TEST(DescribeQuery, OnlyAddressesHaveAParseLine) {
  EXPECT_EQ(describeQuery("Số 5 ngõ 165 Cầu Giấy"), "số 5 · ngõ 165 · đường/địa danh “cau giay”");
  // Text that reads as a coordinate gets no line, even though `parseAddress` would accept it.
  EXPECT_EQ(describeQuery("21.0287, 105.8525"), "");
  EXPECT_EQ(describeQuery("   "), "");
}

}  // namespace
}  // namespace ordavia
