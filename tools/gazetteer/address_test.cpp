#include "gazetteer/address.hpp"

#include <gtest/gtest.h>

#include "gazetteer/build.hpp"

using namespace ordavia;
using gazetteer::AdminNames;
using gazetteer::clean_address;

namespace {
AdminNames hanoi_names() {
  AdminNames a;
  for (const char* n : {"Phường Hoàn Kiếm", "Phường Cửa Nam", "Phường Cửa Đông", "Phường Hàng Trống", "Xã Tam Hiệp",
                        "Phường Tây Mỗ", "Phường Ba Đình"})
    a.add(n);
  return a;
}
}  // namespace

// Forms found in the OSM inputs (house number, street) and what the address row keeps.
TEST(AddressCleaning, Table) {
  AdminNames admin = hanoi_names();
  struct Case {
    const char* number;
    const char* street;
    const char* want_number;  // nullptr: the pair is unusable and left out
    const char* want_street;
  };
  const Case cases[] = {
      // Plain forms pass unchanged.
      {"34", "Hàng Giấy", "34", "Hàng Giấy"},
      {"52/11", "Phố Gia Quất", "52/11", "Phố Gia Quất"},
      {"70-72", "Bà Triệu", "70-72", "Bà Triệu"},
      {"  6a ", " Phố  Cao Bá Quát ", "6a", "Phố Cao Bá Quát"},
      // A whole address in the street tag: cut at the first comma when the rest names
      // a ward, district, city, country or postcode.
      {"12", "Hàng Điếu, Cửa Đông, Hoàn Kiếm, Hà Nội, Vietnam", "12", "Hàng Điếu"},
      {"3", "Van Mieu, Hà Nội, VN 10000", "3", "Van Mieu"},
      {"60", "Tựu Liệt, Tam Hiệp, Thanh Trì", "60", "Tựu Liệt"},
      {"68", "Tây Mỗ, phường Tây Mỗ, quận Nam Từ Liêm, Hà Nội", "68", "Tây Mỗ"},
      {"23", "Phố Nguyễn Văn Trỗi, quận Thanh Xuân, thành phố Hà Nội", "23", "Phố Nguyễn Văn Trỗi"},
      {"5", "Bảo Khánh, 100000", "5", "Bảo Khánh"},
      {"12", "12 Hàng Gà, Hoàn Kiếm, Hà Nội, Việt Nam", "12", "Hàng Gà"},
      // A comma followed by something else is no street of ours.
      {"57", "Lane 5, Nguyen Khanh Toan Street", nullptr, nullptr},
      {"1", "Ngõ 5, Ngách 3", nullptr, nullptr},
      // The number repeated in the street, the street repeated in the number.
      {"Số 5", "Số 5 Trưng Trắc", "5", "Trưng Trắc"},
      {"sô 1", "Xuân Diệu", "1", "Xuân Diệu"},
      {"54 lương yên", "Lương Yên", "54", "Lương Yên"},
      // The alley written into the number.
      {"29 ngõ 355", "Xuân Đỉnh", "29", "Ngõ 355 Xuân Đỉnh"},
      {"47 ngách 8", "Ngõ Hòa Bình 3", "47", "Ngách 8 Ngõ Hòa Bình 3"},
      {"Số 3 ngõ 14", "Đông Quan", "3", "Ngõ 14 Đông Quan"},
      // Unusable: no digit in the number, nothing left of the street.
      {"Việt Á building", "Duy Tân", nullptr, nullptr},
      {"12", ", Hà Nội", nullptr, nullptr},
      {"12", "12", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " | " + c.street);
    auto got = clean_address(c.number, c.street, admin);
    if (!c.want_number) {
      EXPECT_FALSE(got.has_value()) << got->number << " | " << got->street;
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->number, c.want_number);
    EXPECT_EQ(got->street, c.want_street);
    EXPECT_EQ(got->street.find(','), std::string::npos);
  }
}

// House-number tags as the inputs write them and the number on the door.
TEST(AddressCleaning, DoorNumbers) {
  struct Case {
    const char* written;
    const char* door;  // nullptr: no door number in it
  } cases[] = {
      {"12", "12"}, {"12a", "12a"}, {"52/11", "52/11"}, {"35B", "35B"}, {"2-3", "2-3"}, {"21B-250", "21B-250"},
      {"112A3", "112A3"}, {"M4TT6", "M4TT6"}, {"Số 5", "5"}, {"số nhà 12", "12"}, {"SN 7", "7"},
      {"91 A", "91A"}, {"73 P", "73"}, {"3,", "3"}, {"49;53", "49"},
      // A whole address, the street again, a block or building after the number.
      {"96 ÁI Mộ,PHườNG Bồ Đề,QUậN LONG BIêN,THàNH PHố Hà NộI", "96"}, {"112 Chùa Láng", "112"},
      {"101 K9", "101"}, {"21 Tổ 8", "21"},
      // A floor, room or kiosk before it.
      {"Tầng 3, Số 71", "71"}, {"P-210, số 15", "15"},
      // No door: opposite one, a floor alone, a kilometre post, an alley, a hamlet, letters only.
      {"đối diện 13/119", nullptr}, {"Tầng hầm B1 - Siêu thị Vinmart - Tòa nhà N05", nullptr}, {"Km 13", nullptr},
      {"Ngõ 50", nullptr}, {"Xóm 4 Quỳnh Đô", nullptr}, {"Nơ 1B", nullptr}, {"Tòa nhà A", nullptr}, {"12Đ", nullptr},
  };
  for (const auto& c : cases) {
    auto got = gazetteer::door_number(c.written);
    if (!c.door) EXPECT_FALSE(got.has_value()) << c.written << " -> " << *got;
    else EXPECT_EQ(got.value_or("<none>"), c.door) << c.written;
  }
}

// Stops, platforms and the station building of one station make one row.
TEST(StationMerging, OnePerStation) {
  auto part = [](osm::Tags tags, const char* name, const char* ref, double lon, double lat) {
    std::sort(tags.begin(), tags.end());
    auto p = gazetteer::station_part(tags);
    EXPECT_TRUE(p.has_value()) << name;
    if (!p) return gazetteer::StationPart{};
    p->name = name;
    p->ref = ref;
    p->at = {lon, lat};
    return *p;
  };
  const osm::Tags rail = {{"railway", "station"}, {"train", "yes"}};
  const osm::Tags metro_stop = {{"public_transport", "stop_position"}, {"railway", "stop"}, {"subway", "yes"}};
  const osm::Tags metro_station = {{"public_transport", "station"}, {"railway", "station"}, {"station", "subway"}};
  const osm::Tags platform = {{"public_transport", "platform"}, {"railway", "platform"}, {"subway", "yes"}};
  std::vector<gazetteer::StationPart> parts = {
      // Line 3 stop positions of Kim Mã, one per track.
      part(metro_stop, "Kim Mã", "node/8234749167", 105.8230, 21.0300),
      part(metro_stop, "Kim Mã", "node/8234749168", 105.8231, 21.0301),
      // Cát Linh: the station building, two stop positions and a named platform.
      part(metro_stop, "Cát Linh", "node/6819506968", 105.8288, 21.0286),
      part(platform, "Cát Linh", "way/1197716020", 105.8289, 21.0287),
      part(metro_station, "Cát Linh", "node/11176220549", 105.8290, 21.0288),
      part(metro_stop, "Cát Linh", "node/6819506969", 105.8287, 21.0285),
      // The railway station and the metro stop under it.
      part(metro_stop, "Hà Nội", "node/8234749161", 105.8410, 21.0245),
      part(rail, "Ga Hà Nội", "node/1", 105.8412, 21.0246),
      // Another station of the same name far away stays a station of its own.
      part(rail, "Ga Cát Linh", "node/2", 105.9000, 21.1000),
  };
  auto stations = gazetteer::merge_stations(parts);
  std::vector<std::string> got;
  for (const auto& s : stations) got.push_back(s.name + " | " + s.category + " | " + s.ref);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Ga Cát Linh | Nhà ga | node/2",
                     "Ga Cát Linh | Nhà ga đường sắt đô thị | node/11176220549",
                     "Ga Hà Nội | Nhà ga | node/1",
                     "Ga Kim Mã | Nhà ga đường sắt đô thị | node/8234749167",
                 }));
  // Bus stops are no station parts.
  EXPECT_FALSE(gazetteer::station_part({{"highway", "bus_stop"}, {"public_transport", "platform"}}));
  EXPECT_FALSE(gazetteer::station_part({{"bus", "yes"}, {"public_transport", "stop_position"}}));
}
