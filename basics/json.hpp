// JSON for every part of the program: a value tree with a strict reader
// (RFC 8259), and writing helpers. Numbers are written the way JavaScript
// prints them, so that both sides of the WebAssembly boundary agree on every
// digit; strings are written as well-formed UTF-8 that is also safe inside a
// script element.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basics/expected.hpp"

namespace ordavia::json {

class Value {
 public:
  enum class Type { Null, Bool, Number, String, Array, Object };

  Value() = default;
  static Value boolean(bool b);
  static Value number(double d);
  static Value string(std::string s);
  static Value array();
  static Value object();

  Type type() const { return type_; }
  bool is_null() const { return type_ == Type::Null; }
  bool is_bool() const { return type_ == Type::Bool; }
  bool is_number() const { return type_ == Type::Number; }
  bool is_string() const { return type_ == Type::String; }
  bool is_array() const { return type_ == Type::Array; }
  bool is_object() const { return type_ == Type::Object; }

  // Value accessors; they return the fallback when the type differs.
  double as_number(double fallback = 0) const { return type_ == Type::Number ? num_ : fallback; }
  bool as_bool(bool fallback = false) const { return type_ == Type::Bool ? bool_ : fallback; }
  const std::string& as_string() const;  // empty text unless a string

  // Array elements (empty unless an array).
  const std::vector<Value>& items() const;
  // Object members in document order (empty unless an object).
  const std::vector<std::pair<std::string, Value>>& members() const;
  // Member by key (the last one when repeated, as in JavaScript), or a null value when absent (or not an object).
  const Value& operator[](std::string_view key) const;
  // Member by key, or nullptr when absent (or not an object).
  const Value* find(std::string_view key) const;
  // Element by index, or a null value when out of range.
  const Value& operator[](size_t index) const;
  size_t size() const;

  std::vector<Value>& mutable_items() { return arr_; }
  std::vector<std::pair<std::string, Value>>& mutable_members() { return obj_; }

 private:
  Type type_ = Type::Null;
  bool bool_ = false;
  double num_ = 0;
  std::string str_;
  std::vector<Value> arr_;
  std::vector<std::pair<std::string, Value>> obj_;
};

// Parses one JSON document; trailing non-space text and nesting deeper than 64
// levels are refused. Lone surrogate escapes read as U+FFFD.
Expected<Value> parse(std::string_view text);
// Reads and parses a file; the error names the file.
Expected<Value> parse_file(const std::string& path);

// Appends `text` as a JSON string literal: quotes, backslashes, control
// characters and DEL escaped, "</" written "<\/", U+2028 and U+2029 escaped (so
// the literal may stand inside a script), and every malformed UTF-8 sequence
// written as U+FFFD.
void appendString(std::string& out, std::string_view text);
// `text` as a JSON string literal, as appendString writes it.
std::string quote(std::string_view text);

// The shortest decimal form that reads back to the same double, laid out as
// JavaScript's Number#toString does ("21.0287", "1e-7", "100"). NaN and
// infinities give "NaN", "Infinity", "-Infinity".
std::string formatNumber(double value);
// JavaScript's Number#toFixed for |value| < 1e21: exact decimal rounding, ties away from zero.
std::string toFixed(double value, int digits);
// At most `decimals` decimals, no exponent, no trailing zeros and no "-0"
// ("105.85342", "21", "-0.5"); "null" for NaN and infinities.
std::string formatFixed(double value, int decimals = 6);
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

}  // namespace ordavia::json
