/*
 * Reads JSON text into a tree of Value objects and turns values back into text. parse runs a
 * recursive-descent Parser whose methods share one cursor and one error slot: value picks a method
 * by the first character, and arrays and objects call it again for their contents. Read accessors
 * of Value fall back to shared empty objects on a type mismatch. On the writing side, ObjectWriter
 * sends keys and strings through appendString and numbers through appendNumber, which relies on
 * formatNumber for finite values.
 */
#include "basics/json.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "basics/utf8.hpp"

namespace ordavia::json {
namespace {

// Accessors return references, so a missing member or a wrong type needs an object that outlives
// the call; these constants serve all such cases.
const Value kNull;
const std::string kEmpty;
const std::vector<Value> kNoItems;
const std::vector<std::pair<std::string, Value>> kNoMembers;

// Bounds the recursion of value through array and object, so that deeply nested input cannot
// exhaust the stack. The outermost value has depth 0.
constexpr int kMaxDepth = 64;

// Each parsing method leaves pos_ just past what it consumed and returns true, or records an error
// and returns false, which callers pass straight up. The parser only views the text, so the text
// must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Expected<Value> document() {
    Value v;
    if (!value(v, 0)) return Expected<Value>::failure(error_);
    skipSpace();
    if (pos_ != s_.size()) return Expected<Value>::failure(fail("unexpected text after the value"));
    return v;
  }

 private:
  std::string fail(const char* what) {
    // Only the first error is kept, with the offset where it was noticed; a later call returns
    // that same message.
    if (error_.empty()) error_ = std::string("JSON: ") + what + " at offset " + std::to_string(pos_);
    return error_;
  }

  void skipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }

  bool literal(std::string_view word) {
    // substr stops at the end of the text, so a cut word such as "tru" compares unequal instead of
    // reading past the end.
    if (s_.substr(pos_, word.size()) != word) return fail("invalid literal"), false;
    pos_ += word.size();
    return true;
  }

  bool value(Value& v, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep"), false;
    skipSpace();
    if (pos_ >= s_.size()) return fail("unexpected end"), false;
    char c = s_[pos_];
    switch (c) {
      // The result is set before the word is checked; that is harmless because document drops the
      // whole value on failure.
      case 'n': v = Value(); return literal("null");
      case 't': v = Value::boolean(true); return literal("true");
      case 'f': v = Value::boolean(false); return literal("false");
      case '"': {
        std::string text;
        if (!string(text)) return false;
        v = Value::string(std::move(text));
        return true;
      }
      case '[': return array(v, depth);
      case '{': return object(v, depth);
      default: {
        double d = 0;
        if (!number(d)) return false;
        v = Value::number(d);
        return true;
      }
    }
  }

  bool array(Value& v, int depth) {
    v = Value::array();
    ++pos_;
    skipSpace();
    // The empty array is accepted only here. After a comma the loop demands a value, so "[1,]"
    // fails when value meets the bracket.
    if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
    while (true) {
      Value item;
      if (!value(item, depth + 1)) return false;
      v.mutable_items().push_back(std::move(item));
      skipSpace();
      if (pos_ >= s_.size()) return fail("unterminated array"), false;
      if (s_[pos_] == ',') { ++pos_; continue; }
      if (s_[pos_] == ']') return ++pos_, true;
      return fail("expected , or ]"), false;
    }
  }

  bool object(Value& v, int depth) {
    v = Value::object();
    ++pos_;
    skipSpace();
    if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
    while (true) {
      skipSpace();
      if (pos_ >= s_.size() || s_[pos_] != '"') return fail("expected a key"), false;
      std::string key;
      if (!string(key)) return false;
      skipSpace();
      if (pos_ >= s_.size() || s_[pos_] != ':') return fail("expected :"), false;
      ++pos_;
      Value item;
      if (!value(item, depth + 1)) return false;
      // Repeated keys are all stored in document order; find decides which one counts.
      v.mutable_members().emplace_back(std::move(key), std::move(item));
      skipSpace();
      if (pos_ >= s_.size()) return fail("unterminated object"), false;
      if (s_[pos_] == ',') { ++pos_; continue; }
      if (s_[pos_] == '}') return ++pos_, true;
      return fail("expected , or }"), false;
    }
  }

  bool hex4(uint32_t& out) {
    if (pos_ + 4 > s_.size()) return fail("bad \\u escape"), false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<uint32_t>(c - 'A' + 10);
      else return fail("bad \\u escape"), false;
    }
    return true;
  }

  bool string(std::string& out) {
    ++pos_;  // opening quote
    while (true) {
      if (pos_ >= s_.size()) return fail("unterminated string"), false;
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') return ++pos_, true;
      if (c < 0x20) return fail("control character in string"), false;
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      if (++pos_ >= s_.size()) return fail("unterminated string"), false;
      char e = s_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          uint32_t cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
            size_t save = pos_;
            pos_ += 2;
            uint32_t low;
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              pos_ = save;  // a lone high surrogate; the next escape stands alone
            }
          }
          utf8::append(out, cp);  // lone surrogates become U+FFFD
          break;
        }
        default: return fail("bad escape"), false;
      }
    }
  }

  // Checks the JSON grammar by hand before converting, because strtod alone would also take forms
  // such as "+1", "0x10" or "inf".
  bool number(double& out) {
    size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    // Skips a run of digits and returns its length; zero means that required digits are missing.
    auto digits = [&] {
      size_t b = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ - b;
    };
    if (pos_ < s_.size() && s_[pos_] == '0') {
      // A leading zero ends the integer part, so in "01" the 1 is left over and document refuses
      // it as trailing text.
      ++pos_;
    } else if (digits() == 0) {
      return fail("invalid value"), false;
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (digits() == 0) return fail("invalid number"), false;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (digits() == 0) return fail("invalid number"), false;
    }
    // strtod needs a terminating null, which a view into the text does not provide.
    std::string text(s_.substr(start, pos_ - start));
    out = std::strtod(text.c_str(), nullptr);
    return true;
  }

  std::string_view s_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

Value Value::boolean(bool b) { Value v; v.type_ = Type::Bool; v.bool_ = b; return v; }
Value Value::number(double d) { Value v; v.type_ = Type::Number; v.num_ = d; return v; }
Value Value::string(std::string s) { Value v; v.type_ = Type::String; v.str_ = std::move(s); return v; }
Value Value::array() { Value v; v.type_ = Type::Array; return v; }
Value Value::object() { Value v; v.type_ = Type::Object; return v; }

const std::string& Value::as_string() const { return type_ == Type::String ? str_ : kEmpty; }
const std::vector<Value>& Value::items() const { return type_ == Type::Array ? arr_ : kNoItems; }
const std::vector<std::pair<std::string, Value>>& Value::members() const {
  return type_ == Type::Object ? obj_ : kNoMembers;
}
const Value* Value::find(std::string_view key) const {
  if (type_ != Type::Object) return nullptr;
  const Value* found = nullptr;
  // The scan does not stop at the first match, so the last of several equal keys wins.
  for (const auto& [k, v] : obj_) {
    if (k == key) found = &v;
  }
  return found;
}
// Never fails, so lookups can be chained: a missing key gives the null value, and indexing that
// gives null again.
const Value& Value::operator[](std::string_view key) const {
  const Value* found = find(key);
  return found ? *found : kNull;
}
const Value& Value::operator[](size_t index) const {
  if (type_ != Type::Array || index >= arr_.size()) return kNull;
  return arr_[index];
}
size_t Value::size() const {
  return type_ == Type::Array ? arr_.size() : type_ == Type::Object ? obj_.size() : 0;
}

Expected<Value> parse(std::string_view text) { return Parser(text).document(); }

Expected<Value> parse_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Expected<Value>::failure("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  // The temporary text lives until parse returns, and the resulting tree owns its own copies of
  // keys and strings.
  auto parsed = parse(ss.str());
  if (!parsed) return Expected<Value>::failure(path + ": " + parsed.error());
  return parsed;
}

std::string formatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  // Negative zero compares equal to zero and so loses its sign here.
  if (value == 0) return "0";
  std::string sign = value < 0 ? "-" : "";
  double x = std::fabs(value);
  // Shortest round-tripping digits.
  char buf[40];
  int precision = 1;
  // Tries one significant digit, then two, and so on until the text reads back as x. Seventeen
  // digits are enough for any double, so the loop ends with a match.
  for (; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, x);
    if (std::strtod(buf, nullptr) == x) break;
  }
  std::string text(buf);
  size_t e = text.find('e');
  std::string digits;
  for (size_t i = 0; i < e; ++i) {
    if (text[i] != '.') digits.push_back(text[i]);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = std::atoi(text.c_str() + e + 1);
  int k = static_cast<int>(digits.size());
  // For 21.0287 the digits are "210287" and the exponent is 1, so k = 6 and n = 2, and the point
  // goes after the second digit.
  int n = exponent + 1;  // value = 0.digits × 10^n
  std::string out = sign;
  // An integer: zeros fill the places between the last digit and the point. 123456789012345680000
  // has k = 17 and n = 21, which adds four.
  if (k <= n && n <= 21) {
    out += digits + std::string(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    // Small fractions down to 0.000001, where n = -5 puts five zeros before the digit.
    out += "0." + std::string(static_cast<size_t>(-n), '0') + digits;
  } else {
    // Exponent form for the rest: 1e21 has n = 22 and 1e-7 has n = -6, and the exponent written is
    // n - 1.
    out += digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += "e";
    out += (n - 1 >= 0 ? "+" : "-");
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

std::string toFixed(double value, int digits) {
  if (!std::isfinite(value)) return formatNumber(value);
  bool negative = value < 0;
  double x = std::fabs(value);
  // Enough decimals to hold the exact binary value near any tie.
  char buf[512];
  // Printing far more decimals than requested keeps printf from rounding at the wanted place; the
  // rounding is done below on the digits. 9.9999995 prints as 9.9999994..., so it is not rounded
  // up at six decimals.
  std::snprintf(buf, sizeof buf, "%.*f", digits + 60, x);
  std::string text(buf);
  size_t dot = text.find('.');
  std::string intPart = text.substr(0, dot);
  std::string frac = text.substr(dot + 1);
  // Holds the integer part and the wanted decimals without the point, so a carry can run across
  // both.
  std::string kept = intPart + frac.substr(0, static_cast<size_t>(digits));
  bool roundUp = frac[static_cast<size_t>(digits)] >= '5';
  if (roundUp) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0) {
      if (kept[static_cast<size_t>(i)] == '9') {
        kept[static_cast<size_t>(i)] = '0';
        --i;
      } else {
        ++kept[static_cast<size_t>(i)];
        break;
      }
    }
    // Every digit was a 9. For 9.99 with one decimal, "99" becomes "00" and then "100", and the
    // point is put back before the last digit: "10.0".
    if (i < 0) kept.insert(kept.begin(), '1');
  }
  size_t intLen = kept.size() - static_cast<size_t>(digits);
  std::string out = kept.substr(0, intLen);
  if (digits > 0) out += "." + kept.substr(intLen);
  return (negative ? "-" : "") + out;
}

void appendString(std::string& out, std::string_view text) {
  static const char* kHex = "0123456789abcdef";
  // Repairing first means the byte checks below see only well-formed UTF-8.
  const std::string repaired = utf8::repaired(text);
  out.push_back('"');
  for (size_t i = 0; i < repaired.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(repaired[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      // The slash is escaped only after "<", so "</script>" cannot end a script element while
      // ordinary paths stay readable.
      case '/': out += (i > 0 && repaired[i - 1] == '<') ? "\\/" : "/"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else if (c == 0xE2 && i + 2 < repaired.size() && static_cast<unsigned char>(repaired[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(repaired[i + 2]) & 0xFE) == 0xA8) {
          // U+2028 and U+2029 are E2 80 A8 and E2 80 A9, which differ only in the lowest bit that
          // the mask ignores.
          out += static_cast<unsigned char>(repaired[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          // Skips the two continuation bytes; the loop steps over the lead byte.
          i += 2;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

std::string quote(std::string_view text) {
  std::string out;
  appendString(out, text);
  return out;
}

std::string formatFixed(double value, int decimals) {
  if (!std::isfinite(value)) return "null";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s(buf);
  // Zeros are stripped only after a decimal point; otherwise "100" with no decimals would shrink
  // to "1".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // -0.0000001 prints as "-0.000000" and is stripped to "-0" before this.
  if (s == "-0") s = "0";
  return s;
}

void appendNumber(std::string& out, double value) {
  out += std::isfinite(value) ? formatNumber(value) : std::string("null");
}

// Writes the comma before each member but the first, so every member method must call this before
// its value. The constructor writes the opening brace, and the caller must call close for the
// final one.
void ObjectWriter::key(std::string_view k) {
  if (!first_) out_.push_back(',');
  first_ = false;
  appendString(out_, k);
  out_.push_back(':');
}

ObjectWriter& ObjectWriter::string(std::string_view k, std::string_view value) {
  key(k);
  appendString(out_, value);
  return *this;
}

ObjectWriter& ObjectWriter::number(std::string_view k, double value) {
  key(k);
  appendNumber(out_, value);
  return *this;
}

ObjectWriter& ObjectWriter::boolean(std::string_view k, bool value) {
  key(k);
  out_ += value ? "true" : "false";
  return *this;
}

ObjectWriter& ObjectWriter::raw(std::string_view k, std::string_view json) {
  key(k);
  // The text is neither escaped nor checked, so the caller must pass one complete JSON value.
  out_ += json;
  return *this;
}

}  // namespace ordavia::json
