// Minimal JSON of the search core (namespace minijson; the data tools have
// their own): a value tree, a strict parser and writing helpers. Numbers are
// written the way JavaScript prints them, so that both sides of the wasm
// boundary agree on every digit.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "search/core/expected.hpp"

namespace ordavia::minijson {

struct Member;

struct Value {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Value> array;
  std::vector<Member> object;  // in document order

  bool isNull() const { return type == Type::Null; }
  bool isString() const { return type == Type::String; }
  bool isNumber() const { return type == Type::Number; }
  bool isArray() const { return type == Type::Array; }
  bool isObject() const { return type == Type::Object; }
  // Member of an object by key (the last one when repeated), or nullptr.
  const Value* find(std::string_view key) const;
};

struct Member {
  std::string key;
  Value value;
};

// Parses one JSON document (RFC 8259); nesting deeper than 64 levels is refused.
Expected<Value> parse(std::string_view text);

// The shortest decimal form that reads back to the same double, laid out as
// JavaScript's Number#toString does ("21.0287", "1e-7", "100"). NaN and
// infinities give "NaN", "Infinity", "-Infinity".
std::string formatNumber(double value);
// JavaScript's Number#toFixed for |value| < 1e21: exact decimal rounding, ties away from zero.
std::string toFixed(double value, int digits);
// Appends a JSON string literal; a malformed UTF-8 sequence is written as U+FFFD.
void appendString(std::string& out, std::string_view text);
// Appends a JSON number (null for NaN and infinities, as JSON.stringify does).
void appendNumber(std::string& out, double value);

// Builds one JSON object member by member.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_.push_back('{'); }
  ObjectWriter& string(std::string_view key, std::string_view value);
  ObjectWriter& number(std::string_view key, double value);
  ObjectWriter& boolean(std::string_view key, bool value);
  // A member whose value is already JSON text.
  ObjectWriter& raw(std::string_view key, std::string_view json);
  void close() { out_.push_back('}'); }

 private:
  void key(std::string_view k);
  std::string& out_;
  bool first_ = true;
};

}  // namespace ordavia::minijson
