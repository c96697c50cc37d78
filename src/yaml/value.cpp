/*
 * Builds, searches, merges and prints settings values. A mapping is a plain vector of pairs, so
 * find and set scan it from the front, while update builds a temporary index to avoid a scan per
 * key. The printing functions switch on kind() and recurse through lists and mappings; repr is
 * repr_hiding with nothing to hide.
 */
#include "yaml/value.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>
#include <unordered_map>

namespace corvane {

Value Value::timestamp(std::string text) {
  Value v;
  v._data = Timestamp{std::move(text)};
  return v;
}

Value Value::mapping(std::initializer_list<std::pair<std::string, Value>> items) {
  Value v{Mapping{}};
  // Through set, a key given twice keeps its first place and takes the last value: a=1, b=2, a=3
  // gives {a: 3, b: 2}.
  for (const auto& [key, value] : items) v.set(key, value);
  return v;
}

const std::string& Value::as_text() const {
  if (const auto* t = std::get_if<Timestamp>(&_data)) return t->text;
  return std::get<std::string>(_data);
}

const Value* Value::find(std::string_view key) const {
  const auto* m = std::get_if<Mapping>(&_data);
  if (m == nullptr) return nullptr;
  for (const auto& [k, v] : *m) {
    if (k == key) return &v;
  }
  return nullptr;
}

void Value::set(std::string key, Value value) {
  // Throws std::bad_variant_access unless this is a mapping already; no value does not turn into
  // one.
  auto& m = std::get<Mapping>(_data);
  for (auto& [k, v] : m) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  m.emplace_back(std::move(key), std::move(value));
}

void Value::update(Mapping other) {
  auto& m = std::get<Mapping>(_data);
  // Reserved first, so that the keys the index points into stay in place.
  m.reserve(m.size() + other.size());
  // The views point at the keys' characters, which a short string may hold inside itself, so a
  // reallocation of `m` would leave them dangling.
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(m.size() + other.size());
  for (std::size_t i = 0; i < m.size(); ++i) index.emplace(m[i].first, i);
  for (auto& [key, value] : other) {
    const auto found = index.find(key);
    if (found != index.end()) {
      m[found->second].second = std::move(value);
      continue;
    }
    m.emplace_back(std::move(key), std::move(value));
    // The view is taken from the stored key, since `key` has been moved from. Indexing it lets a
    // repeat later in `other` replace this value.
    index.emplace(m.back().first, m.size() - 1);
  }
}

bool Value::truthy() const {
  switch (kind()) {
    case Kind::NONE:
      return false;
    case Kind::BOOL:
      return as_bool();
    case Kind::INT:
      return as_int() != 0;
    case Kind::FLOAT:
      return as_float() != 0.0;  // NaN counts as set, as any non-zero number
    case Kind::TEXT:
      return !as_text().empty();
    case Kind::TIMESTAMP:
      return true;
    case Kind::LIST:
      return !as_list().empty();
    case Kind::MAPPING:
      return !as_mapping().empty();
  }
  return false;
}

std::string Value::str() const { return is_text() ? as_text() : repr(); }

namespace {

std::string quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string float_text(double d) {
  if (std::isnan(d)) return ".nan";
  if (std::isinf(d)) return d > 0 ? ".inf" : "-.inf";
  std::string s = fmt::format("{}", d);
  // A whole number such as 7.0 is formatted as "7" and would read back as an integer, so it
  // becomes "7.0"; "1e+20" stays as it is.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string Value::repr() const { return repr_hiding({}); }

std::string Value::repr_hiding(std::string_view hidden) const {
  switch (kind()) {
    case Kind::NONE:
      return "null";
    case Kind::BOOL:
      return as_bool() ? "true" : "false";
    case Kind::INT:
      return std::to_string(as_int());
    case Kind::FLOAT:
      return float_text(as_float());
    case Kind::TEXT:
      return quote(as_text());
    case Kind::TIMESTAMP:
      return as_text();
    case Kind::LIST: {
      std::string out = "[";
      for (const auto& item : as_list()) {
        if (out.size() > 1) out += ", ";
        out += item.repr_hiding(hidden);
      }
      return out + "]";
    }
    case Kind::MAPPING: {
      std::string out = "{";
      for (const auto& [k, v] : as_mapping()) {
        if (out.size() > 1) out += ", ";
        // Names are compared exactly, case included. A hidden value is not descended into, so
        // nothing nested in it is printed; an empty `hidden` hides nothing.
        const bool hide = !hidden.empty() && k == hidden && !v.is_none();
        out += k + ": " +
               (hide ? fmt::format("<{}, not shown>", v.kind_name()) : v.repr_hiding(hidden));
      }
      return out + "}";
    }
  }
  return "";
}

const char* Value::kind_name() const {
  switch (kind()) {
    case Kind::NONE:
      return "no value";
    case Kind::BOOL:
      return "a boolean";
    case Kind::INT:
      return "a whole number";
    case Kind::FLOAT:
      return "a number";
    case Kind::TEXT:
      return "a text";
    case Kind::TIMESTAMP:
      return "a date";
    case Kind::LIST:
      return "a list";
    case Kind::MAPPING:
      return "a mapping";
  }
  return "a value";
}

}  // namespace corvane
