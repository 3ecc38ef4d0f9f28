#include "gazetteer/address.hpp"

#include <vector>

#include "common/text.hpp"
#include "search/core/fold.hpp"

namespace ordavia::gazetteer {

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool has_digit(std::string_view s) {
  for (char c : s)
    if (c >= '0' && c <= '9') return true;
  return false;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if ((c < '0' || c > '9') && c != ' ') return false;
  return true;
}

using text::split;

std::string join(const std::vector<std::string>& words, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < words.size(); ++i) out += (out.empty() ? "" : " ") + words[i];
  return out;
}

// The type words of units, folded; a part that begins with one names a unit.
constexpr std::string_view kUnitWords[] = {"phuong ", "xa ", "quan ", "huyen ", "thi xa ", "thi tran ",
                                           "thanh pho ", "tp ", "tinh ", "q ", "p "};
// The city and the country as sources write them, folded.
constexpr std::string_view kCityCountry[] = {"ha noi", "hanoi", "tp ha noi", "viet nam", "vietnam", "vn"};

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the door number at the start of `s` (0 when there is none): digits with up
// to two letters and more digits ("112A3"), or a block code of up to three letters and
// digits ("B25", "M4TT6"), then more such groups after "/" or "-" ("12/3", "21B-250").
size_t door_token(std::string_view s) {
  auto group = [&](size_t i, bool first) {
    size_t start = i, lead = 0;
    while (first && i < s.size() && ascii_letter(s[i]) && lead < 3) ++i, ++lead;
    size_t digits = i;
    while (i < s.size() && ascii_digit(s[i])) ++i;
    if (i == digits) return start;  // a group needs a digit after its letters
    if (lead > 0) {
      while (i < s.size() && (ascii_letter(s[i]) || ascii_digit(s[i]))) ++i;
      return i;
    }
    size_t tail = 0;
    while (i < s.size() && ascii_letter(s[i]) && tail < 2) ++i, ++tail;
    while (tail > 0 && i < s.size() && ascii_digit(s[i])) ++i;
    return i;
  };
  size_t end = group(0, true);
  if (end == 0) return 0;
  while (end + 1 < s.size() && (s[end] == '/' || s[end] == '-') && ascii_digit(s[end + 1])) {
    size_t next = group(end + 1, false);
    if (next == end + 1) break;
    end = next;
  }
  // The number must end there: "12Đ" or "12abc" is not a door number.
  if (end < s.size() && (ascii_letter(s[end]) || ascii_digit(s[end]) || static_cast<unsigned char>(s[end]) >= 0x80))
    return 0;
  return end;
}

}  // namespace

std::string house_key(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::optional<std::string> door_number(std::string_view written) {
  std::string all = text::squeeze(written);
  std::vector<std::string> parts;
  for (const auto& comma : split(all, ','))
    for (const auto& semi : split(comma, ';')) parts.push_back(text::squeeze(semi));
  for (std::string part : parts) {
    std::string f = fold(part);
    // Beside or opposite another door is not this door.
    for (std::string_view w : {"doi dien", "canh", "gan", "sau", "truoc"})
      if (f == w || starts_with(f, std::string(w) + " ")) return std::nullopt;
    // A floor, room, kiosk or building: the door, if any, comes in a later part.
    bool skip = false;
    for (std::string_view w : {"tang", "lau", "phong", "p", "kiot", "ki ot", "toa", "toa nha", "can ho", "ham"})
      skip = skip || f == w || starts_with(f, std::string(w) + " ");
    if (skip) continue;
    // "Số 5", "Số nhà 5", "SN 5".
    for (std::string_view w : {"so nha ", "so ", "sn "})
      if (starts_with(f, w)) {
        size_t words = split(std::string(w.substr(0, w.size() - 1)), ' ').size();
        std::vector<std::string> pw = split(part, ' ');
        part = join(pw, words, pw.size());
        break;
      }
    size_t n = door_token(part);
    if (n == 0) return std::nullopt;
    std::string number = part.substr(0, n);
    // "91 A": the letter of the number written apart ("73 P" is 73 on P., a street).
    if (part.size() == n + 2 && part[n] == ' ' && ascii_letter(part[n + 1]) && part[n + 1] != 'P' &&
        part[n + 1] != 'p' && ascii_digit(number.back()))
      number += part[n + 1];
    return number;
  }
  return std::nullopt;
}

void AdminNames::add(std::string_view name) {
  std::string f = fold(name);
  if (f.empty()) return;
  folded_.insert(f);
  for (std::string_view w : kUnitWords)
    if (starts_with(f, w) && f.size() > w.size()) folded_.insert(f.substr(w.size()));
}

bool AdminNames::names_admin(std::string_view part) const {
  std::string f = fold(part);
  if (f.empty()) return false;
  for (std::string_view w : kUnitWords)
    if (starts_with(f, w)) return true;
  for (std::string_view c : kCityCountry)
    if (f == c) return true;
  // Postcodes: "10000", "VN 10000", "Hà Nội 100000".
  if (all_digits(f)) return true;
  for (std::string_view c : kCityCountry)
    if (starts_with(f, std::string(c) + " ") && all_digits(f.substr(c.size() + 1))) return true;
  return folded_.count(f) > 0;
}

std::optional<CleanAddress> clean_address(std::string_view number_in, std::string_view street_in,
                                          const AdminNames& admin) {
  std::string number = text::squeeze(number_in);
  std::string street = text::squeeze(street_in);

  // A whole address in the street tag: keep what precedes the first comma when the
  // rest names the ward, district, city, country or postcode.
  if (street.find(',') != std::string::npos) {
    std::vector<std::string> parts = split(street, ',');
    bool admin_tail = false;
    for (size_t i = 1; i < parts.size(); ++i) admin_tail = admin_tail || admin.names_admin(parts[i]);
    if (!admin_tail) return std::nullopt;
    street = text::squeeze(parts[0]);
  }

  // "35B - Ngõ 160": the dash between a number and its alley.
  std::vector<std::string> nw = split(number, ' ');
  if (nw.size() == 4 && nw[1] == "-") {
    nw.erase(nw.begin() + 1);
    number = join(nw, 0, nw.size());
  }
  // "Số 5" is the number 5.
  if (nw.size() >= 2 && fold(nw[0]) == "so" && has_digit(nw[1])) {
    nw.erase(nw.begin());
    number = join(nw, 0, nw.size());
  }

  // The number repeated at the start of the street: "12 Hàng Gà", "Số 5 Trưng Trắc".
  std::vector<std::string> sw = split(street, ' ');
  size_t skip = sw.size() >= 2 && fold(sw[0]) == "so" ? 1 : 0;
  std::vector<std::string> number_words = split(number, ' ');
  if (sw.size() > skip + number_words.size()) {
    bool same = true;
    for (size_t i = 0; i < number_words.size(); ++i) same = same && fold(sw[skip + i]) == fold(number_words[i]);
    if (same) street = join(sw, skip + number_words.size(), sw.size());
  }

  // The street repeated at the end of the number: "54 lương yên" on Lương Yên.
  std::string fs = fold(street), fnum = fold(number);
  if (!fs.empty() && fnum.size() > fs.size() + 1 && fnum.compare(fnum.size() - fs.size(), fs.size(), fs) == 0 &&
      fnum[fnum.size() - fs.size() - 1] == ' ') {
    std::vector<std::string> w = split(number, ' ');
    size_t street_words = split(fs, ' ').size();
    if (w.size() > street_words) number = join(w, 0, w.size() - street_words);
  }

  // The alley in the number: "29 ngõ 355" on Xuân Đỉnh is number 29 of Ngõ 355 Xuân Đỉnh.
  nw = split(number, ' ');
  if (nw.size() == 3 && has_digit(nw[0]) && has_digit(nw[2])) {
    std::string type = fold(nw[1]);
    std::string_view word = type == "ngo" ? "Ngõ" : type == "ngach" ? "Ngách" : type == "hem" ? "Hẻm" : "";
    if (!word.empty() && !street.empty()) {
      street = std::string(word) + " " + nw[2] + " " + street;
      number = nw[0];
    }
  }

  // A street needs a letter: "12" on "12" says nothing.
  bool letter = false;
  for (char c : fold(street)) letter = letter || !((c >= '0' && c <= '9') || c == ' ' || c == '/');
  if (!has_digit(number) || !letter || street.find(',') != std::string::npos) return std::nullopt;
  auto door = door_number(number);
  if (!door) return std::nullopt;
  return CleanAddress{*door, street};
}

}  // namespace ordavia::gazetteer
