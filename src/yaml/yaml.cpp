#include "yaml/yaml.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "yaml/yaml_scalar.h"

namespace corvane {

namespace {

constexpr const char* SEQ_TAG = "tag:yaml.org,2002:seq";
constexpr const char* MAP_TAG = "tag:yaml.org,2002:map";
// The key whose value no error message may show.
constexpr std::string_view SECRET_KEY = "password";

// Aliases copy what they name; a small text can name a huge tree this way,
// so the number of values built is bounded.
constexpr size_t MAX_VALUES = 1'000'000;

[[noreturn]] void fail(const YAML::Mark& mark, const std::string& message) {
  throw YAML::ParserException(mark, message);
}

size_t count_values(const Value& v) {
  size_t n = 1;
  if (v.is_list()) {
    for (const auto& item : v.as_list()) n += count_values(item);
  } else if (v.is_mapping()) {
    for (const auto& [key, item] : v.as_mapping()) n += count_values(item);
  }
  return n;
}

// A node as it is built: its value, and what is needed when it is a key.
struct Node {
  Value value;
  YAML::Mark mark;
  bool is_scalar = false;
  bool is_merge_key = false;  // a plain "<<"
  std::string key_text;       // the scalar's text
  bool from_source = false;   // written at `mark` in the text (not an alias)
  bool plain = false;
};

struct Frame {
  bool is_map = false;
  YAML::Mark mark;
  YAML::anchor_t anchor = 0;
  Value::List items;
  std::vector<std::pair<Node, Node>> pairs;
  std::optional<Node> pending_key;
};

// What the raw-text checks need to know about the document.
struct Layout {
  std::vector<int> node_starts;        // every node written in the text, nulls aside
  std::vector<int> non_plain_scalars;  // quoted, block or tagged scalars
  std::vector<Node> keys;              // scalar keys written in the text
};

class Builder : public YAML::EventHandler {
 public:
  Value take_root() { return std::move(_root); }
  const Layout& layout() const { return _layout; }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    Node node;
    node.mark = mark;
    node.is_scalar = true;
    add(std::move(node), anchor);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    const auto found = _anchors.find(anchor);
    if (found == _anchors.end()) fail(mark, "an alias refers to the node that contains it");
    _count += count_values(found->second.value);
    if (_count > MAX_VALUES) fail(mark, "aliases expand the document beyond 1000000 values");
    Node node = found->second;
    node.mark = mark;
    node.from_source = false;
    _layout.node_starts.push_back(mark.pos);
    add(std::move(node), 0);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& text) override {
    Node node;
    node.mark = mark;
    node.is_scalar = true;
    node.key_text = text;
    node.from_source = true;
    node.plain = tag == "?";
    if (tag == "?") {
      node.value = typed(mark, [&] { return resolve_plain_scalar(text, mark); });
      node.is_merge_key = text == "<<";
    } else if (tag == "!") {
      node.value = Value(text);
    } else if (tag == SEQ_TAG || tag == MAP_TAG) {
      fail(mark, "the tag " + tag + " does not fit a scalar");
    } else {
      node.value = typed(mark, [&] { return resolve_tagged_scalar(tag, text, mark); });
    }
    if (tag != "?") _layout.non_plain_scalars.push_back(mark.pos);
    _layout.node_starts.push_back(mark.pos);
    ++_count;
    add(std::move(node), anchor);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(mark, tag, SEQ_TAG, anchor, false);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(mark, tag, MAP_TAG, anchor, true);
  }
  void OnMapEnd() override { close(); }

 private:
  // The scalar typed by `resolve`, whose error names the text; but nothing
  // of the value of a key `password`, a list or a mapping given there
  // included, ever goes into a message.
  template <class Resolve>
  Value typed(const YAML::Mark& mark, const Resolve& resolve) const {
    // A mapping holds its pending key until the value under it is built.
    const bool secret = std::any_of(_stack.begin(), _stack.end(), [](const Frame& frame) {
      return frame.is_map && frame.pending_key && frame.pending_key->key_text == SECRET_KEY;
    });
    if (!secret) return resolve();
    try {
      return resolve();
    } catch (const YAML::ParserException&) {
      fail(mark, "the value of password cannot be read (it is not shown)");
    }
  }

  void open(const YAML::Mark& mark, const std::string& tag, const char* own_tag,
            YAML::anchor_t anchor, bool is_map) {
    if (tag != "?" && tag != "!" && tag != own_tag) {
      fail(mark, "the tag " + tag + (is_map ? " does not fit a mapping" : " does not fit a list"));
    }
    _layout.node_starts.push_back(mark.pos);
    ++_count;
    Frame frame;
    frame.is_map = is_map;
    frame.mark = mark;
    frame.anchor = anchor;
    _stack.push_back(std::move(frame));
  }

  void close() {
    Frame frame = std::move(_stack.back());
    _stack.pop_back();
    Node node;
    node.mark = frame.mark;
    node.value = frame.is_map ? Value(merge_pairs(frame.pairs)) : Value(std::move(frame.items));
    add(std::move(node), frame.anchor);
  }

  // Lays the pairs of a mapping out as the common reader does: the merged
  // mappings first (of a list of them, the earlier wins), then the mapping's
  // own pairs, each key keeping the place of its first appearance. A key the
  // mapping gives twice is refused: the common reader would keep the last
  // value, yaml-cpp the first, and either loses one without a word.
  static Value::Mapping merge_pairs(std::vector<std::pair<Node, Node>>& pairs) {
    std::vector<const Value::Mapping*> merged;
    Value::Mapping own;
    std::unordered_map<std::string_view, const Node*> seen;
    for (auto& [key, value] : pairs) {
      if (key.is_merge_key) {
        add_merged(value, merged);
        continue;
      }
      if (!key.is_scalar) fail(key.mark, "a list or a mapping cannot be a mapping key");
      const auto [first, added] = seen.emplace(key.key_text, &key);
      if (!added) throw DuplicateKeyError(key.key_text, first->second->mark, key.mark);
    }
    own.reserve(seen.size());
    for (auto& [key, value] : pairs) {
      if (!key.is_merge_key) own.emplace_back(key.key_text, std::move(value.value));
    }
    Value result{Value::Mapping{}};
    for (const auto* mapping : merged) result.update(*mapping);
    result.update(std::move(own));
    return std::move(result.as_mapping());
  }

  // Adds what the merge key's `value` brings in to `merged`.
  static void add_merged(const Node& value, std::vector<const Value::Mapping*>& merged) {
    const Value& v = value.value;
    if (v.is_mapping()) {
      merged.push_back(&v.as_mapping());
      return;
    }
    if (!v.is_list()) fail(value.mark, "expected a mapping or a list of mappings for merging");
    const auto& list = v.as_list();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (!it->is_mapping())
        fail(value.mark, "expected a mapping or a list of mappings for merging");
      merged.push_back(&it->as_mapping());
    }
  }

  void add(Node node, YAML::anchor_t anchor) {
    if (anchor != 0) _anchors[anchor] = node;
    if (_stack.empty()) {
      _root = std::move(node.value);
      return;
    }
    Frame& top = _stack.back();
    if (!top.is_map) {
      top.items.push_back(std::move(node.value));
    } else if (!top.pending_key) {
      if (node.from_source && node.is_scalar) _layout.keys.push_back(node);
      top.pending_key = std::move(node);
    } else {
      top.pairs.emplace_back(std::move(*top.pending_key), std::move(node));
      top.pending_key.reset();
    }
  }

  std::vector<Frame> _stack;
  std::map<YAML::anchor_t, Node> _anchors;
  Value _root;
  size_t _count = 0;
  Layout _layout;
};

// Notes where a further document starts, and builds nothing.
class DocumentStarts : public YAML::EventHandler {
 public:
  std::optional<YAML::Mark> start;
  void OnDocumentStart(const YAML::Mark& mark) override {
    if (!start) start = mark;
  }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

// The checks below read the text itself at the places yaml-cpp reports for
// the nodes, to refuse what yaml-cpp lets through but the common reader does
// not.
class RawText {
 public:
  explicit RawText(std::string_view text) : _text(text) {}

  void check(const Layout& layout) const {
    for (int pos : layout.non_plain_scalars) check_quote_closed(pos);
    for (int pos : layout.node_starts) check_blanks_before(pos);
    for (const Node& key : layout.keys) check_blanks_after_key(key);
  }

 private:
  static bool is_blank(char c) { return c == ' ' || c == '\t'; }

  YAML::Mark mark_at(size_t pos) const {
    YAML::Mark mark;
    size_t line_start = 0;
    for (size_t i = 0; i < pos && i < _text.size(); ++i) {
      if (_text[i] == '\n') {
        ++mark.line;
        line_start = i + 1;
      }
    }
    mark.pos = static_cast<int>(pos);
    mark.column = static_cast<int>(pos - line_start);
    return mark;
  }

  [[noreturn]] void tab_error(size_t pos) const {
    fail(mark_at(pos), "found a tab character where a space must separate the tokens");
  }

  // Skips a node's tag and anchor, and the blanks, line breaks and comments
  // after them.
  size_t skip_properties(size_t p) const {
    while (p < _text.size()) {
      const char c = _text[p];
      if (c == '!' || c == '&') {
        while (p < _text.size() && !is_blank(_text[p]) && _text[p] != '\n' && _text[p] != '\r') {
          ++p;
        }
      } else if (is_blank(c) || c == '\n' || c == '\r') {
        ++p;
      } else if (c == '#') {
        while (p < _text.size() && _text[p] != '\n') ++p;
      } else {
        break;
      }
    }
    return p;
  }

  // The index of the quote that closes the quoted scalar opening at `p`, or
  // npos when the text ends first.
  size_t closing_quote(size_t p) const {
    const char quote = _text[p];
    for (size_t i = p + 1; i < _text.size(); ++i) {
      if (quote == '"' && _text[i] == '\\') {
        ++i;
      } else if (_text[i] == quote) {
        if (quote == '\'' && i + 1 < _text.size() && _text[i + 1] == '\'') {
          ++i;
        } else {
          return i;
        }
      }
    }
    return std::string_view::npos;
  }

  void check_quote_closed(int pos) const {
    const size_t p = skip_properties(static_cast<size_t>(pos));
    if (p >= _text.size() || (_text[p] != '"' && _text[p] != '\'')) return;
    if (closing_quote(p) == std::string_view::npos) {
      fail(mark_at(p), "found the end of the text inside a quoted scalar");
    }
  }

  // A node that follows an indicator on its line must be separated from it
  // by spaces only.
  void check_blanks_before(int pos) const {
    size_t j = static_cast<size_t>(pos);
    std::optional<size_t> tab;
    while (j > 0 && is_blank(_text[j - 1])) {
      --j;
      if (_text[j] == '\t') tab = j;
    }
    if (!tab || j == 0) return;
    const char indicator = _text[j - 1];
    if (std::string_view(":-?,[{").find(indicator) != std::string_view::npos) tab_error(*tab);
  }

  // Between a key and its ':' and after the ':' on the same line, only
  // spaces: this also covers a value left empty.
  void check_blanks_after_key(const Node& key) const {
    size_t p = skip_properties(static_cast<size_t>(key.mark.pos));
    if (p >= _text.size()) return;
    size_t end = 0;
    if (key.plain) {
      if (_text.compare(p, key.key_text.size(), key.key_text) != 0) return;
      end = p + key.key_text.size();
    } else if (_text[p] == '"' || _text[p] == '\'') {
      const size_t close = closing_quote(p);
      if (close == std::string_view::npos) return;
      end = close + 1;
    } else {
      return;
    }
    size_t j = end;
    while (j < _text.size() && is_blank(_text[j])) {
      if (_text[j] == '\t') tab_error(j);
      ++j;
    }
    if (j >= _text.size() || _text[j] != ':') return;
    for (++j; j < _text.size() && is_blank(_text[j]); ++j) {
      if (_text[j] == '\t') tab_error(j);
    }
  }

  std::string_view _text;
};

// yaml-cpp reads UTF-16 and UTF-32 too and then counts positions in its
// UTF-8 form; the raw checks only apply to text that is UTF-8 already.
bool positions_match_text(std::string_view text) {
  return text.find('\0') == std::string_view::npos && !text.starts_with("\xFE\xFF") &&
         !text.starts_with("\xFF\xFE");
}

}  // namespace

DuplicateKeyError::DuplicateKeyError(std::string key, const YAML::Mark& first,
                                     const YAML::Mark& second)
    : YAML::ParserException(second, "the key " + key + " is given twice, first at line " +
                                        std::to_string(first.line + 1)),
      _key(std::move(key)),
      _first_line(first.line + 1) {}

Value parse_yaml(std::string_view text) {
  std::istringstream in{std::string(text)};
  YAML::Parser parser(in);
  Builder builder;
  if (!parser.HandleNextDocument(builder)) return Value();
  DocumentStarts more;
  if (parser.HandleNextDocument(more)) {
    fail(more.start.value_or(YAML::Mark()),
         "expected a single document in the text, but found another document");
  }
  if (positions_match_text(text)) {
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    RawText(text.starts_with(BOM) ? text.substr(BOM.size()) : text).check(builder.layout());
  }
  return builder.take_root();
}

}  // namespace corvane
