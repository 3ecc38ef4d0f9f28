#include "gazetteer/build.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "common/bytes.hpp"
#include "gazetteer/build_fixture.hpp"
#include "common/geo.hpp"
#include "basics/json.hpp"
#include "search/core/fold.hpp"
#include "search/core/database_file.hpp"
#include "search/core/engine.hpp"
#include "search/core/gazetteer.hpp"
#include "search/core/parse.hpp"
#include "search/core/verify.hpp"
#include "basics/gzip.hpp"

using namespace ordavia;
namespace fs = std::filesystem;

namespace {

using gazetteer::testing::kData;

struct Db {
  sqlite3* db = nullptr;
  ~Db() { sqlite3_close(db); }
  // Text of each row of a one-column query (null as "<null>").
  std::vector<std::string> column(const std::string& sql) const {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << " " << sql;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      auto t = sqlite3_column_text(st, 0);
      out.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
    }
    sqlite3_finalize(st);
    return out;
  }
  std::string one(const std::string& sql) const {
    auto c = column(sql);
    return c.empty() ? "<none>" : c.front();
  }
};

struct Built {
  std::string dbz;
  gazetteer::BuildReport report;
};

Built build_fixture(const fs::path& dir) {
  gazetteer::BuildOptions o = gazetteer::testing::fixture_options(dir);
  Built b;
  std::string err = gazetteer::build(o, b.report);
  EXPECT_EQ(err, "");
  b.dbz = bytes::read_file(o.out).value_or("");
  return b;
}

void open_plain(Db& db, const fs::path& dir, const std::string& dbz) {
  auto plain = gunzip(dbz);
  ASSERT_TRUE(plain);
  fs::path p = dir / "check.sqlite";
  ASSERT_TRUE(bytes::write_file(p.string(), *plain));
  ASSERT_EQ(sqlite3_open_v2(p.string().c_str(), &db.db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
}

}  // namespace

TEST(GazetteerBuild, FixtureEndToEnd) {
  fs::path dir = fs::temp_directory_path() / "ordavia-gazetteer-test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  Built b = build_fixture(dir);
  ASSERT_FALSE(b.dbz.empty());

  // gzip without file name and with mtime 0; the same inputs give the same bytes.
  EXPECT_EQ(static_cast<unsigned char>(b.dbz[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(b.dbz[1]), 0x8B);
  EXPECT_EQ(b.dbz[3] & 0x08, 0);
  EXPECT_EQ(b.dbz.substr(4, 4), std::string(4, '\0'));
  EXPECT_EQ(build_fixture(dir / "again").dbz, b.dbz);

  // The search core's verifier accepts it.
  auto verified = verifyGazetteer(gunzip(b.dbz).value_or(""));
  EXPECT_TRUE(verified.ok()) << verified.toJson();

  Db db;
  open_plain(db, dir, b.dbz);

  // File settings and the exact declarations.
  EXPECT_EQ(db.one("PRAGMA page_size"), "4096");
  EXPECT_EQ(db.one("PRAGMA encoding"), "UTF-8");
  EXPECT_EQ(db.one("PRAGMA journal_mode"), "delete");
  EXPECT_EQ(db.one("PRAGMA auto_vacuum"), "0");
  EXPECT_EQ(db.one("PRAGMA user_version"), "0");
  EXPECT_EQ(db.one("SELECT sql FROM sqlite_master WHERE name = 'places_house'"),
            "CREATE INDEX places_house ON places(housenumber)");
  EXPECT_EQ(db.one("SELECT sql FROM sqlite_master WHERE name = 'places_fts'"),
            "CREATE VIRTUAL TABLE places_fts USING fts5(name_norm, ward_norm, category, content='places', "
            "content_rowid='id', tokenize=\"unicode61 remove_diacritics 2 tokenchars '/'\", prefix='2')");
  EXPECT_EQ(db.column("SELECT name FROM pragma_table_info('places') ORDER BY cid"),
            (std::vector<std::string>{"id", "kind", "name", "name_norm", "street", "street_norm", "housenumber",
                                      "ward", "ward_norm", "category", "lon", "lat", "bbox", "source", "ref"}));

  // Invariant 8: meta with its five keys.
  EXPECT_EQ(db.column("SELECT key FROM meta ORDER BY key"),
            (std::vector<std::string>{"built_at", "license", "osm_timestamp", "schema", "source"}));
  EXPECT_EQ(db.one("SELECT value FROM meta WHERE key = 'built_at'"), "2026-10-28T14:21:31.893Z");
  EXPECT_EQ(db.one("SELECT value FROM meta WHERE key = 'osm_timestamp'"), "2024-05-02T08:30:00Z");
  EXPECT_EQ(db.one("SELECT value FROM meta WHERE key = 'schema'"), "3");
  // The old units, one row per old unit and new ward, keyed without the type word.
  EXPECT_EQ(db.column("SELECT name || '|' || bare_norm || '|' || code || '|' || ward || '|' || whole FROM old_units ORDER BY rowid"),
            (std::vector<std::string>{"Phường Cũ|cu|1|Phường Thử Nghiệm|1", "Xã Cũ|cu|2|Xã Bên Cạnh|1",
                                      "Xã Khác|khac|3|Xã Bên Cạnh|0"}));

  // The rows the fixture holds, and nothing invented.
  std::map<std::string, std::string> kinds;
  for (const auto& k : db.column("SELECT kind || ':' || count(*) FROM places GROUP BY kind"))
    kinds[k.substr(0, k.find(':'))] = k.substr(k.find(':') + 1);
  EXPECT_EQ(kinds, (std::map<std::string, std::string>{
                       {"ward", "2"}, {"street", "2"}, {"alley", "1"}, {"address", "5"}, {"poi", "2"}, {"place", "1"}}));
  EXPECT_EQ(b.report.rows, 13u);
  // Cleaned addresses: the type word of the street row of the same ward, the whole
  // address cut to its street, the number without digits left out.
  EXPECT_EQ(db.column("SELECT name || '|' || street || '|' || housenumber FROM places WHERE ref IN ('node/14', 'node/15', 'node/16') ORDER BY ref"),
            (std::vector<std::string>{"8 Phố Hàng Giấy|Phố Hàng Giấy|8", "10 Phố Hàng Giấy|Phố Hàng Giấy|10"}));
  EXPECT_EQ(b.report.dropped_addresses, 1u);
  EXPECT_EQ(db.one("SELECT count(*) FROM places WHERE kind = 'address' AND street LIKE '%,%'"), "0");
  EXPECT_EQ(b.report.old_ward_names, 3u);
  // Wards first, with ids 1 and 2.
  EXPECT_EQ(db.column("SELECT id FROM places WHERE kind = 'ward' ORDER BY id"), (std::vector<std::string>{"1", "2"}));
  // A street through two wards gives one row per ward.
  EXPECT_EQ(db.column("SELECT ward FROM places WHERE kind = 'street' ORDER BY ward"),
            (std::vector<std::string>{"Phường Thử Nghiệm", "Xã Bên Cạnh"}));
  EXPECT_EQ(db.one("SELECT name || '|' || street || '|' || category FROM places WHERE kind = 'alley'"),
            "Ngõ 52/11 Phố Hàng Giấy|Ngõ 52/11 Phố Hàng Giấy|Ngõ, ngách");
  EXPECT_EQ(db.one("SELECT quote(bbox) FROM places WHERE kind = 'alley'"), "NULL");  // 45 m long
  // The labelled address: number as written, upper-case key, label not in the key.
  EXPECT_EQ(db.one("SELECT name || '|' || name_norm || '|' || housenumber || '|' || ref FROM places "
                   "WHERE kind = 'address' AND housenumber = '6A'"),
            "6a Phố Hàng Giấy (Cửa Hàng Bò)|6a pho hang giay|6A|node/10");
  // The hospital: an address row and a poi row with the same ref.
  EXPECT_EQ(db.column("SELECT kind FROM places WHERE ref = 'node/11' ORDER BY kind"),
            (std::vector<std::string>{"address", "poi"}));
  EXPECT_EQ(db.one("SELECT category FROM places WHERE kind = 'poi' AND ref = 'node/11'"), "Bệnh viện");
  // A named restaurant is an everyday place of its own, besides its address row.
  EXPECT_EQ(db.one("SELECT name || '|' || category FROM places WHERE kind = 'poi' AND ref = 'node/10'"), "Cửa Hàng Bò|Nhà hàng");
  EXPECT_EQ(db.one("SELECT ref FROM places WHERE housenumber = '34'"), "way/103");
  // Just outside every ward: kept with a null ward; far outside the city: left out.
  EXPECT_EQ(db.one("SELECT count(*) FROM places WHERE ref = 'node/13'"), "0");
  EXPECT_EQ(db.one("SELECT quote(ward) || quote(ward_norm) || category FROM places WHERE kind = 'place'"),
            "NULLNULLThôn, làng");

  // Invariants 1-6 on every row.
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.db,
                               "SELECT kind, name, name_norm, street, street_norm, housenumber, ward, ward_norm, "
                               "category, lon, lat, bbox, source, ref FROM places",
                               -1, &st, nullptr),
            SQLITE_OK);
  std::set<std::string> ward_names;
  for (const auto& w : db.column("SELECT name FROM places WHERE kind = 'ward'")) ward_names.insert(w);
  auto text = [&](int i) -> std::optional<std::string> {
    auto t = sqlite3_column_text(st, i);
    if (!t) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(t));
  };
  const std::set<std::string> kKinds = {"ward", "street", "alley", "address", "poi", "place", "station"};
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string kind = *text(0), name = *text(1), norm = *text(2);
    SCOPED_TRACE(name);
    EXPECT_TRUE(kKinds.count(kind));
    auto street = text(3), street_norm = text(4), house = text(5), ward = text(6), ward_norm = text(7);
    if (kind == "address") {
      ASSERT_TRUE(street && house);
      std::string number = name.substr(0, name.find(' '));
      EXPECT_EQ(norm, fold(number + " " + *street));
      EXPECT_EQ(*house, number == "6a" ? "6A" : number);
    } else {
      EXPECT_EQ(norm, fold(name));
      EXPECT_FALSE(house);
    }
    EXPECT_EQ(street.has_value(), street_norm.has_value());
    if (street) EXPECT_EQ(*street_norm, fold(*street));
    EXPECT_EQ(ward.has_value(), ward_norm.has_value());
    if (ward) {
      EXPECT_EQ(*ward_norm, fold(*ward));
      EXPECT_TRUE(ward_names.count(*ward));
    }
    EXPECT_TRUE(text(8).has_value());
    double lon = sqlite3_column_double(st, 9), lat = sqlite3_column_double(st, 10);
    EXPECT_EQ(json::formatFixed(lon), json::formatFixed(lon, 9));  // at most 6 decimals
    if (auto bbox = text(11)) {
      EXPECT_EQ(bbox->find(' '), std::string::npos);
      auto parsed = json::parse(*bbox);
      ASSERT_TRUE(parsed.ok());
      ASSERT_EQ((*parsed).size(), 4u);
      EXPECT_LE((*parsed)[0].as_number(), lon);
      EXPECT_LE((*parsed)[1].as_number(), lat);
      EXPECT_GE((*parsed)[2].as_number(), lon);
      EXPECT_GE((*parsed)[3].as_number(), lat);
    }
    EXPECT_TRUE(text(12).has_value());
    EXPECT_EQ(text(13).has_value(), kind != "street" && kind != "alley" && kind != "ward");
  }
  sqlite3_finalize(st);

  // Invariant 7: the index agrees with the rows; "52/11" is one token found by prefix "52".
  EXPECT_EQ(sqlite3_exec(db.db, "INSERT INTO places_fts(places_fts, rank) VALUES('integrity-check', 1)", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(db.column("SELECT rowid FROM places_fts WHERE places_fts MATCH 'name_norm:52*' ORDER BY rowid").size(), 2u);
  EXPECT_EQ(db.column("SELECT kind FROM places_fts JOIN places ON places.id = places_fts.rowid "
                      "WHERE places_fts MATCH '\"52/11\"' ORDER BY kind"),
            (std::vector<std::string>{"address", "alley"}));
  fs::remove_all(dir);
}

TEST(GazetteerBuild, ClearErrorsForBadInput) {
  fs::path dir = fs::temp_directory_path() / "ordavia-gazetteer-bad";
  fs::create_directories(dir);
  gazetteer::BuildOptions o;
  o.wards = kData + "/wards.geojson";
  o.osm = {kData + "/missing.osm.pbf"};
  o.out = (dir / "g.dbz").string();
  o.built_at = "2026-10-28T14:21:31.893Z";
  gazetteer::BuildReport r;
  EXPECT_NE(gazetteer::build(o, r).find("missing.osm.pbf"), std::string::npos);
  o.osm = {kData + "/fixture.osm"};
  o.wards = kData + "/fixture.osm";  // not GeoJSON
  EXPECT_NE(gazetteer::build(o, r), "");
  o.wards = kData + "/wards.geojson";
  ASSERT_TRUE(bytes::write_file((dir / "merges.json").string(), R"({"level2s":[{"name":"Phường Khác","merges":[]}]})"));
  o.ward_merges = (dir / "merges.json").string();
  EXPECT_NE(gazetteer::build(o, r).find("Phường Thử Nghiệm"), std::string::npos);
  EXPECT_FALSE(fs::exists(o.out));  // nothing written on failure
  fs::remove_all(dir);
}

TEST(GazetteerBuild, AlleyNames) {
  EXPECT_TRUE(gazetteer::is_alley(fold("Ngõ 481 Đường Ngọc Lâm")));
  EXPECT_TRUE(gazetteer::is_alley(fold("Ngách 52/11 Phố Gia Quất")));
  EXPECT_TRUE(gazetteer::is_alley(fold("Hẻm 12 Ngõ 5")));
  EXPECT_TRUE(gazetteer::is_alley(fold("Kiệt 3")));
  EXPECT_FALSE(gazetteer::is_alley(fold("Phố Ngõ Trạm")));
  EXPECT_FALSE(gazetteer::is_alley(fold("Ngọc Khánh")));
}

// The ward polygons come from the OSM boundary relations; the government's polygons of
// the same wards are the cross-check: most of each OSM ward lies in its namesake.
TEST(GazetteerWards, OsmBoundariesAgreeWithGovernmentPolygons) {
  const std::string osm_path = std::string(ORDAVIA_SHARED_DATA_DIR) + "/admin/hanoi_wards_2025_126_osm.geojson";
  const std::string gov_path = std::string(ORDAVIA_SHARED_DATA_DIR) + "/admin/hanoi_wards_2025_126.geojson";
  if (!fs::exists(osm_path) || !fs::exists(gov_path)) GTEST_SKIP() << "source data not found at " << ORDAVIA_SHARED_DATA_DIR;
  auto osm_doc = json::parse_file(osm_path), gov_doc = json::parse_file(gov_path);
  ASSERT_TRUE(osm_doc.ok() && gov_doc.ok());
  std::map<std::string, geo::MultiPolygon> gov;
  for (const auto& f : (*gov_doc)["features"].items())
    gov[f["properties"]["ten"].as_string()] = geo::read_polygons(f["geometry"]).value_or(geo::MultiPolygon{});
  std::set<std::string> seen;
  for (const auto& f : (*osm_doc)["features"].items()) {
    std::string name = f["properties"]["name"].as_string();
    SCOPED_TRACE(name);
    EXPECT_EQ(f["id"].as_string().rfind("relation/", 0), 0u);
    ASSERT_TRUE(gov.count(name)) << "no government polygon of this name";
    seen.insert(name);
    auto mp = geo::read_polygons(f["geometry"]);
    ASSERT_TRUE(mp);
    // A 60 x 60 grid over both: the overlap is the share of the smaller of the two
    // that lies in the other (the OSM and the government's shores, dykes and river
    // channels differ; where one unit is drawn larger, it still holds the other).
    geo::BBox b = geo::bounds(*mp);
    b.add(geo::bounds(gov[name]));
    int in_osm = 0, in_gov = 0, in_both = 0;
    for (int i = 0; i < 60; ++i)
      for (int j = 0; j < 60; ++j) {
        geo::Point p{b.west + (i + 0.5) * (b.east - b.west) / 60, b.south + (j + 0.5) * (b.north - b.south) / 60};
        bool o = geo::contains(*mp, p), g = geo::contains(gov[name], p);
        in_osm += o, in_gov += g, in_both += o && g;
      }
    ASSERT_GT(std::min(in_osm, in_gov), 0);
    EXPECT_GE(static_cast<double>(in_both) / std::min(in_osm, in_gov), 0.9) << in_osm << " " << in_gov << " " << in_both;
  }
  EXPECT_EQ(seen.size(), 126u);
}

// Inputs without ids join the fixture's OpenStreetMap elements: what an element with an
// id already stands for stays out, what no element covers comes in with its source.
TEST(GazetteerBuild, InputsWithoutIdsEnterOnlyWhereNothingStands) {
  fs::path dir = fs::temp_directory_path() / "ordavia-gazetteer-loose-test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  gazetteer::BuildOptions o;
  o.wards = kData + "/wards.geojson";
  o.osm = {kData + "/fixture.osm"};
  o.tiles_pois = kData + "/tiles_pois.geojson";
  o.tiles_roads = kData + "/tiles_roads.geojson";
  o.tiles_water = kData + "/tiles_water.geojson";
  o.geonames = kData + "/geonames.geojson";
  o.out = (dir / "g.dbz").string();
  o.work_dir = dir.string();
  o.built_at = "2026-10-28T14:21:31.893Z";
  gazetteer::BuildReport report;
  ASSERT_EQ(gazetteer::build(o, report), "");
  auto dbz = bytes::read_file(o.out).value_or("");
  auto verified = verifyGazetteer(gunzip(dbz).value_or(""));
  EXPECT_TRUE(verified.ok()) << verified.toJson();
  EXPECT_TRUE(verified.warnings.empty()) << verified.toJson();
  Db db;
  open_plain(db, dir, dbz);
  auto rows = [&](const std::string& where) {
    return db.column("SELECT kind || '|' || name || '|' || category || '|' || coalesce(ward, '-') || '|' || source || "
                     "'|' || coalesce(ref, '-') FROM places WHERE " + where + " ORDER BY name, ward, source");
  };
  // The hospital: its tile copy 60 m away (upper-cased) is the same place; one of the
  // same name 600 m away is another one.
  EXPECT_EQ(rows("name_norm = 'benh vien dong da'"),
            (std::vector<std::string>{"poi|Bệnh viện Đống Đa|Bệnh viện|Xã Bên Cạnh|OpenStreetMap|node/11",
                                      "poi|Bệnh viện Đống Đa|Bệnh viện|Xã Bên Cạnh|OpenStreetMap, © OpenMapTiles|-"}));
  // A market comes in with its label; a bus shelter and a block code do not.
  EXPECT_EQ(rows("source LIKE '%OpenMapTiles' AND kind = 'poi' AND name <> 'Bệnh viện Đống Đa'"),
            (std::vector<std::string>{"poi|Chợ Thử|Chợ|Phường Thử Nghiệm|OpenStreetMap, © OpenMapTiles|-"}));
  // Roads: a name the OSM ways give in a ward stays out (with or without its type word);
  // the alley half covered enters only in the ward the OSM way does not reach; a new
  // street enters.
  EXPECT_EQ(rows("kind IN ('street', 'alley') AND source <> 'OpenStreetMap'"),
            (std::vector<std::string>{"alley|Ngõ 52/11 Phố Hàng Giấy|Ngõ, ngách|Xã Bên Cạnh|OpenStreetMap, © OpenMapTiles|-",
                                      "street|Đường Mới|Đường phố|Xã Bên Cạnh|OpenStreetMap, © OpenMapTiles|-"}));
  // The lake: one row for its two basins, with the extent of both; the river's water area
  // is not a lake.
  EXPECT_EQ(rows("category = 'Hồ, ao'"),
            (std::vector<std::string>{"place|Hồ Thử|Hồ, ao|Phường Thử Nghiệm|OpenStreetMap, © OpenMapTiles|-"}));
  EXPECT_EQ(db.one("SELECT bbox FROM places WHERE name = 'Hồ Thử'"), "[105.001,21.007,105.004,21.009]");
  // GeoNames: the village the OSM place node already gives (1 km off on the coarse grid)
  // stays out; a new village and a pagoda under its Vietnamese name come in; a hotel
  // does not (its position is too coarse for a building).
  EXPECT_EQ(rows("source = 'GeoNames'"),
            (std::vector<std::string>{"poi|Chùa Thử|Chùa, đền|Phường Thử Nghiệm|GeoNames|-",
                                      "place|Thôn Mới|Thôn, làng|Xã Bên Cạnh|GeoNames|-"}));
  EXPECT_EQ(report.covered_per_loose_input["tiles-pois"], 1u);
  EXPECT_EQ(report.covered_per_loose_input["geonames"], 1u);
}

// Other names make the same row findable, scored as its own name, without rows of their
// own; one that folds to the row's own name is not another name.
TEST(GazetteerBuild, OtherNamesFindTheSameRow) {
  fs::path dir = fs::temp_directory_path() / "ordavia-gazetteer-names-test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  Built b = build_fixture(dir);
  Db db;
  open_plain(db, dir, b.dbz);
  EXPECT_EQ(db.column("SELECT n.name || '|' || p.name || '|' || coalesce(n.ward_norm, '-') FROM place_names n "
                      "JOIN places p ON p.id = n.place_id ORDER BY n.name, n.ward_norm"),
            (std::vector<std::string>{"Nhà thương Đống Đa|Bệnh viện Đống Đa|xa ben canh",
                                      "Rue du Papier|Phố Hàng Giấy|phuong thu nghiem",
                                      "Rue du Papier|Phố Hàng Giấy|xa ben canh"}));
  auto gazetteer = Gazetteer::open(*databaseBytes(b.dbz));
  ASSERT_TRUE(gazetteer) << gazetteer.error();
  auto results = searchGazetteer(*gazetteer, std::get<ParsedAddress>(parseQuery("nhà thương Đống Đa")), 5);
  ASSERT_TRUE(results) << results.error();
  ASSERT_FALSE(results->empty());
  EXPECT_EQ((*results)[0].title, "Bệnh viện Đống Đa");
  EXPECT_EQ((*results)[0].score, 20 + 4 + 8 + 6);  // street path, poi, equal name, landmark
  auto street = searchGazetteer(*gazetteer, std::get<ParsedAddress>(parseQuery("Rue du Papier, xã Bên Cạnh")), 5);
  ASSERT_TRUE(street) << street.error();
  ASSERT_FALSE(street->empty());
  EXPECT_EQ((*street)[0].title, "Phố Hàng Giấy");
  EXPECT_EQ((*street)[0].subtitle, "Đường phố · Xã Bên Cạnh");
}
