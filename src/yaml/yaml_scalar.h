#ifndef CORVANE_YAML_YAML_SCALAR_H_
#define CORVANE_YAML_YAML_SCALAR_H_

#include <yaml-cpp/mark.h>

#include <string>

#include "yaml/value.h"

namespace corvane {

// The value of a plain (unquoted, untagged) scalar under the YAML 1.1
// typing rules that settings files are commonly read with:
//   no value  ~, null, Null, NULL and the empty text;
//   booleans  yes/no/true/false/on/off, each in lower, capitalised or upper case;
//   integers  0b binary, 0 octal, 0x hexadecimal, decimal, and base 60
//             (1:30 is 90), all with optional sign and underscores;
//   floats    1.5, 1., .5, 1.0e+3, base 60 with a fraction, .inf, .nan;
//   timestamps 2024-01-01 and date-times, kept as Value::timestamp;
//   anything else is text (so "08:00", "1e3" and "0o17" stay text).
// Throws YAML::ParserException at `mark` for an integer that does not fit in
// 64 bits, for a number with no digits and for an impossible date.
Value resolve_plain_scalar(const std::string& text, const YAML::Mark& mark = YAML::Mark());

// The value of a scalar given an explicit standard tag ("tag:yaml.org,2002:"
// followed by str, int, float, bool, null or timestamp). Throws
// YAML::ParserException at `mark` when the text cannot be read as that kind,
// or when the tag is none of these.
Value resolve_tagged_scalar(const std::string& tag, const std::string& text,
                            const YAML::Mark& mark = YAML::Mark());

}  // namespace corvane

#endif  // CORVANE_YAML_YAML_SCALAR_H_
