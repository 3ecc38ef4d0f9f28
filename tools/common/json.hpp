// A small JSON reader (DOM) and helpers for writing JSON text deterministically.
// The data tools read GeoJSON and Overpass answers of a few megabytes; this keeps
// them free of a JSON library dependency.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  // Member by key, or a null value when absent (or not an object).
  const Value& operator[](std::string_view key) const;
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

struct ParseResult {
  Value value;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Parses one JSON document (RFC 8259); trailing non-space text is an error.
ParseResult parse(std::string_view text);

// Reads and parses a file; a read failure is reported in `error`.
ParseResult parse_file(const std::string& path);

// Appends `s` as a JSON string literal (UTF-8 passed through, control characters escaped).
void append_string(std::string& out, std::string_view s);

// Formats a coordinate or other number with at most `decimals` decimals, no exponent,
// no trailing zeros and no "-0" ("105.85342", "21", "-0.5").
std::string format_fixed(double v, int decimals = 6);

}  // namespace ordavia::json
