/*
 * Builds a tree of Value objects from JSON text and writes strings and numbers back as JSON text.
 * parse_file reads a whole file and passes it to parse, which runs one Parser over it; parse_value
 * recurses through nested values with a shared cursor, and the first failure returns false all the
 * way up. Lookups on the finished tree yield a shared empty constant for a wrong type, key or
 * index, so they can be chained without checks. append_string and format_fixed work without the
 * parser and keep no state.
 */
#include "common/json.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ordavia::json {

namespace {
// The accessors return these by reference on a mismatch; a local would dangle as soon as the
// accessor returned.
const Value kNull;
const std::string kEmpty;
const std::vector<Value> kNoItems;
const std::vector<std::pair<std::string, Value>> kNoMembers;

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  ParseResult run() {
    ParseResult r;
    skip_ws();
    if (!parse_value(r.value, 0)) {
      r.error = error_;
      return r;
    }
    skip_ws();
    // For `1 2` the error is set here while r.value keeps the first value, so callers must test
    // ok() and not the value.
    if (pos_ != s_.size()) r.error = at("unexpected text after the JSON value");
    return r;
  }

 private:
  std::string at(const std::string& what) const {
    return what + " at byte " + std::to_string(pos_);
  }
  bool fail(const std::string& what) {
    if (error_.empty()) error_ = at(what);
    return false;
  }
  void skip_ws() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
      ++pos_;
  }
  bool literal(std::string_view word) {
    // Near the end of the input substr returns fewer characters, so `nul` compares unequal instead
    // of reading past the end. What follows is not looked at: `nullx` passes here and run()
    // rejects the x.
    if (s_.substr(pos_, word.size()) != word) return fail("invalid literal");
    pos_ += word.size();
    return true;
  }

  bool parse_value(Value& out, int depth) {
    // Each nested array or object adds a level of recursion, so this bound keeps deep input from
    // exhausting the stack. The outermost value has depth 0: 513 nested arrays pass, 514 fail.
    if (depth > 512) return fail("nesting too deep");
    if (pos_ >= s_.size()) return fail("unexpected end of input");
    char c = s_[pos_];
    switch (c) {
      case 'n': out = Value(); return literal("null");
      case 't': out = Value::boolean(true); return literal("true");
      case 'f': out = Value::boolean(false); return literal("false");
      case '"': {
        std::string str;
        if (!parse_string(str)) return false;
        out = Value::string(std::move(str));
        return true;
      }
      case '[': {
        ++pos_;
        out = Value::array();
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == ']') { ++pos_; return true; }
        for (;;) {
          skip_ws();
          Value item;
          if (!parse_value(item, depth + 1)) return false;
          out.mutable_items().push_back(std::move(item));
          skip_ws();
          if (pos_ >= s_.size()) return fail("unterminated array");
          if (s_[pos_] == ',') { ++pos_; continue; }
          if (s_[pos_] == ']') { ++pos_; return true; }
          return fail("expected , or ]");
        }
      }
      case '{': {
        ++pos_;
        out = Value::object();
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == '}') { ++pos_; return true; }
        for (;;) {
          skip_ws();
          if (pos_ >= s_.size() || s_[pos_] != '"') return fail("expected a member name");
          std::string key;
          if (!parse_string(key)) return false;
          skip_ws();
          if (pos_ >= s_.size() || s_[pos_] != ':') return fail("expected :");
          ++pos_;
          skip_ws();
          Value v;
          if (!parse_value(v, depth + 1)) return false;
          // Duplicate names are all appended; a lookup by key then finds the first.
          out.mutable_members().emplace_back(std::move(key), std::move(v));
          skip_ws();
          if (pos_ >= s_.size()) return fail("unterminated object");
          if (s_[pos_] == ',') { ++pos_; continue; }
          if (s_[pos_] == '}') { ++pos_; return true; }
          return fail("expected , or }");
        }
      }
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number(out);
        return fail("unexpected character");
    }
  }

  bool parse_number(Value& out) {
    size_t start = pos_;
    if (s_[pos_] == '-') ++pos_;
    // Consumes a run of digits and reports whether there was at least one, which is what rejects
    // `-`, `1.` and `1e+`.
    auto digits = [&] {
      size_t b = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ > b;
    };
    if (!digits()) return fail("invalid number");
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!digits()) return fail("invalid number");
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digits()) return fail("invalid number");
    }
    // strtod needs a terminated string and the view has no terminator after the number, so the
    // token is copied.
    std::string text(s_.substr(start, pos_ - start));
    out = Value::number(std::strtod(text.c_str(), nullptr));
    return true;
  }

  // Splits the code point into 6-bit groups behind a lead byte that tells the length. U+00E9 is
  // below 0x800, so it becomes 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
  static void put_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool hex4(uint32_t& v) {
    if (pos_ + 4 > s_.size()) return fail("short \\u escape");
    v = 0;
    for (int i = 0; i < 4; ++i) {
      char h = s_[pos_++];
      v <<= 4;
      if (h >= '0' && h <= '9') v |= h - '0';
      else if (h >= 'a' && h <= 'f') v |= h - 'a' + 10;
      else if (h >= 'A' && h <= 'F') v |= h - 'A' + 10;
      else return fail("invalid \\u escape");
    }
    return true;
  }

  bool parse_string(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      if (pos_ >= s_.size()) return fail("unterminated string");
      char c = s_[pos_++];
      if (c == '"') return true;
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
      if (c != '\\') { out += c; continue; }
      if (pos_ >= s_.size()) return fail("unterminated escape");
      char e = s_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!hex4(cp)) return false;
          // Code points above U+FFFF arrive as two escapes: D83D and DE00 give 0x10000 + (0x3D <<
          // 10) + 0x200 = 0x1F600. A half without its partner becomes U+FFFD, since a lone
          // surrogate has no valid UTF-8 form.
          if (cp >= 0xD800 && cp < 0xDC00) {
            uint32_t lo;
            if (pos_ + 2 <= s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
              pos_ += 2;
              if (!hex4(lo)) return false;
              if (lo >= 0xDC00 && lo < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
              else cp = 0xFFFD;
            } else {
              cp = 0xFFFD;
            }
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            cp = 0xFFFD;
          }
          put_utf8(out, cp);
          break;
        }
        default: return fail("invalid escape");
      }
    }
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
const Value& Value::operator[](std::string_view key) const {
  if (type_ != Type::Object) return kNull;
  // Scans in document order, so the first of several equal keys wins. The reference points into
  // this object and is valid only as long as it lives.
  for (const auto& [k, v] : obj_)
    if (k == key) return v;
  return kNull;
}
const Value& Value::operator[](size_t index) const {
  if (type_ != Type::Array || index >= arr_.size()) return kNull;
  return arr_[index];
}
size_t Value::size() const {
  return type_ == Type::Array ? arr_.size() : type_ == Type::Object ? obj_.size() : 0;
}

ParseResult parse(std::string_view text) { return Parser(text).run(); }

ParseResult parse_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ParseResult r;
    r.error = "cannot read " + path;
    return r;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  // The temporary text lasts until parse returns, which is enough because the Values own copies of
  // their strings.
  ParseResult r = parse(ss.str());
  if (!r.ok()) r.error = path + ": " + r.error;
  return r;
}

void append_string(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The escape is six characters plus the terminator, so it fits in buf. Backspace and form
        // feed take this path too.
        if (u < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string format_fixed(double v, int decimals) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(v)) return "null";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s(buf);
  // Without this test 100 printed with zero decimals would shrink to 1. With six decimals
  // 21.000000 loses its zeros and then the point, while -0.0000001 prints as -0.000000, is cut to
  // -0 and becomes 0 below.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

}  // namespace ordavia::json
