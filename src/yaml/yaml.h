#ifndef CORVANE_YAML_YAML_H_
#define CORVANE_YAML_YAML_H_

#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>

#include <string>
#include <string_view>

#include "yaml/value.h"

namespace corvane {

// A mapping of the text gives one key twice. what() is yaml-cpp's form with
// the line and column of the second; the key and both lines are kept for a
// message of the caller's.
class DuplicateKeyError : public YAML::ParserException {
 public:
  DuplicateKeyError(std::string key, const YAML::Mark& first, const YAML::Mark& second);

  const std::string& key() const { return _key; }
  int first_line() const { return _first_line; }  // 1-based
  int second_line() const { return mark.line + 1; }

 private:
  std::string _key;
  int _first_line;
};

// Reads `text` as one YAML document and returns it as plain data, in safe
// mode: only mappings, lists, texts, numbers, booleans, timestamps and no
// value are built. Plain scalars are typed as resolve_plain_scalar says;
// quoted and block scalars are texts; the standard tags !!str, !!int,
// !!float, !!bool, !!null, !!timestamp, !!seq and !!map are honoured and any
// other tag is refused. An empty text (or one with only comments) is no value.
//
// Where yaml-cpp is more lenient than the common reader of settings files,
// the common reader's rule holds:
//   - a key given twice in one mapping (the key's text decides, plain or
//     quoted) is an error, DuplicateKeyError: the common reader keeps the
//     last value, yaml-cpp the first, and either drops one without a word;
//     keys that a merge key brings in may be given again;
//   - a second document in the text is an error;
//   - a quoted scalar left open at the end of the text is an error;
//   - a tab right after ':', '-', '?', ',' or an opening bracket, where a
//     space must separate the indicator from what follows, is an error;
//   - merge keys "<<: *anchor" (or a list of anchors) are merged.
// Mapping keys are the key scalar's text; a list or mapping as a key is an
// error.
//
// Throws YAML::ParserException (or a subclass), whose what() holds the line
// and column, for every error. A scalar that cannot be typed is named in its
// error, except the value of a key `password`, which no message shows.
Value parse_yaml(std::string_view text);

}  // namespace corvane

#endif  // CORVANE_YAML_YAML_H_
