#ifndef CORVANE_YAML_YAML_H_
#define CORVANE_YAML_YAML_H_

#include <string_view>

#include "yaml/value.h"

namespace corvane {

// Reads `text` as one YAML document and returns it as plain data, in safe
// mode: only mappings, lists, texts, numbers, booleans, timestamps and no
// value are built. Plain scalars are typed as resolve_plain_scalar says;
// quoted and block scalars are texts; the standard tags !!str, !!int,
// !!float, !!bool, !!null, !!timestamp, !!seq and !!map are honoured and any
// other tag is refused. An empty text (or one with only comments) is no value.
//
// Where yaml-cpp is more lenient than the common reader of settings files,
// the common reader's rule holds:
//   - a key given twice keeps its last value (at the place of its first);
//   - a second document in the text is an error;
//   - a quoted scalar left open at the end of the text is an error;
//   - a tab right after ':', '-', '?', ',' or an opening bracket, where a
//     space must separate the indicator from what follows, is an error;
//   - merge keys "<<: *anchor" (or a list of anchors) are merged.
// Mapping keys are the key scalar's text; a list or mapping as a key is an
// error.
//
// Throws YAML::ParserException (or a subclass), whose what() holds the line
// and column, for every error.
Value parse_yaml(std::string_view text);

}  // namespace corvane

#endif  // CORVANE_YAML_YAML_H_
