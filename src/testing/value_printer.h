#ifndef CORVANE_TESTING_VALUE_PRINTER_H_
#define CORVANE_TESTING_VALUE_PRINTER_H_

#include <ostream>

#include "yaml/value.h"

namespace corvane {

// Lets GoogleTest show a Value in failure messages by its repr().
inline void PrintTo(const Value& value, std::ostream* out) { *out << value.repr(); }

}  // namespace corvane

#endif  // CORVANE_TESTING_VALUE_PRINTER_H_
