// Cleaning of the house-number and street tags of OpenStreetMap objects before they
// become address rows. Sources write whole addresses into addr:street ("Hàng Điếu,
// Cửa Đông, Hoàn Kiếm, Hà Nội, Vietnam"), repeat the street in the house number
// ("54 lương yên") or the number in the street ("12 Hàng Gà"), and put the alley in
// the house number ("29 ngõ 355" on Xuân Đỉnh).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace ordavia::gazetteer {

// Names of administrative units (wards, communes, districts, old and new), folded,
// with and without their type word. Together with a few fixed forms (the city, the
// country, postcodes, "quận …") they tell the tail of a whole address from a street.
class AdminNames {
 public:
  void add(std::string_view name);
  // True when one comma-separated part of an address names a unit, the city, the
  // country or a postcode.
  bool names_admin(std::string_view part) const;

 private:
  std::set<std::string> folded_;
};

// What is written on the door, cut from a house-number tag: "12", "12A", "12/3",
// "35B", "2-3", a block code such as "B25" or "M4TT6". A floor, room, kiosk or building
// before it is passed over ("Tầng 3, Số 71" is 71); whatever follows it (the street
// again, a whole address, a block or building name) is cut off ("96 Ái Mộ, Phường Bồ
// Đề…" is 96). Nullopt when the text names no door: "đối diện 13/119" (opposite it),
// "Km 13", "Ngõ 50", "Xóm 4 Quỳnh Đô".
std::optional<std::string> door_number(std::string_view written);

// The house-number key: ASCII letters upper-cased, exactly as the query parser
// upper-cases a typed house number ("6a" -> "6A"; other letters stay as written).
std::string house_key(std::string number);

struct CleanAddress {
  std::string number;
  std::string street;
};

// The house number and street an address row is built from, or nullopt when the pair
// stays unusable (no digit in the number, no street left, a comma that is not followed
// by an administrative tail).
std::optional<CleanAddress> clean_address(std::string_view number, std::string_view street, const AdminNames& admin);

}  // namespace ordavia::gazetteer
