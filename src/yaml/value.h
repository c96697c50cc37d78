#ifndef CORVANE_YAML_VALUE_H_
#define CORVANE_YAML_VALUE_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvane {

// A settings value as the YAML reader yields it: no value, a boolean, a
// whole or fractional number, a text, a timestamp (kept as its text), a
// list or a mapping. Mappings keep the order of their keys; setting a key
// that is present replaces its value in place.
class Value {
 public:
  enum class Kind { NONE, BOOL, INT, FLOAT, TEXT, TIMESTAMP, LIST, MAPPING };
  using List = std::vector<Value>;
  using Mapping = std::vector<std::pair<std::string, Value>>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : _data(b) {}
  Value(int i) : _data(static_cast<int64_t>(i)) {}
  Value(int64_t i) : _data(i) {}
  Value(double d) : _data(d) {}
  Value(const char* s) : _data(std::string(s)) {}
  Value(std::string s) : _data(std::move(s)) {}
  Value(List l) : _data(std::move(l)) {}
  Value(Mapping m) : _data(std::move(m)) {}

  static Value timestamp(std::string text);
  static Value list(std::initializer_list<Value> items) { return Value(List(items)); }
  static Value mapping(std::initializer_list<std::pair<std::string, Value>> items);

  Kind kind() const { return static_cast<Kind>(_data.index()); }
  bool is_none() const { return kind() == Kind::NONE; }
  bool is_bool() const { return kind() == Kind::BOOL; }
  bool is_int() const { return kind() == Kind::INT; }
  bool is_float() const { return kind() == Kind::FLOAT; }
  bool is_text() const { return kind() == Kind::TEXT; }
  bool is_timestamp() const { return kind() == Kind::TIMESTAMP; }
  bool is_list() const { return kind() == Kind::LIST; }
  bool is_mapping() const { return kind() == Kind::MAPPING; }

  // Accessors; each throws std::bad_variant_access on another kind.
  bool as_bool() const { return std::get<bool>(_data); }
  int64_t as_int() const { return std::get<int64_t>(_data); }
  double as_float() const { return std::get<double>(_data); }
  const std::string& as_text() const;  // text or timestamp
  const List& as_list() const { return std::get<List>(_data); }
  const Mapping& as_mapping() const { return std::get<Mapping>(_data); }
  List& as_list() { return std::get<List>(_data); }
  Mapping& as_mapping() { return std::get<Mapping>(_data); }

  // The value under `key` of a mapping; nullptr when absent or when this
  // is not a mapping.
  const Value* find(std::string_view key) const;
  // Sets `key` of a mapping, replacing a present value in place.
  void set(std::string key, Value value);
  // Sets every key of the mapping `other`, in its order, as set() would one
  // by one, but in time linear in the sizes of both mappings.
  void update(Mapping other);

  // The truth value of a flag: set when true, a non-zero number, or a
  // non-empty text, list or mapping (a timestamp counts as set); not set
  // when false, 0, empty, or no value.
  bool truthy() const;

  // The value as a message shows it: a text as it stands, anything else as
  // repr() writes it.
  std::string str() const;
  // The value written back in YAML flow style: 'text', 12, 1.5, true, null,
  // [a, b], {k: v}.
  std::string repr() const;
  // repr(), except that the value under every mapping key named `hidden`, at
  // any depth, is written as its kind: {password: <a text, not shown>}.
  // No value (null) is written as it stands: it hides nothing.
  std::string repr_hiding(std::string_view hidden) const;
  // The kind in words, with its article: "no value", "a boolean", "a whole
  // number", "a number", "a text", "a date", "a list", "a mapping".
  const char* kind_name() const;

  friend bool operator==(const Value& a, const Value& b) { return a._data == b._data; }

 private:
  struct Timestamp {
    std::string text;
    friend bool operator==(const Timestamp&, const Timestamp&) = default;
  };
  std::variant<std::monostate, bool, int64_t, double, std::string, Timestamp, List, Mapping> _data;
};

}  // namespace corvane

#endif  // CORVANE_YAML_VALUE_H_
