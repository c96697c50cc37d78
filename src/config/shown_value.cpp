#include "config/shown_value.h"

namespace corvane {

std::string shown_value(const Value& value) { return value.repr_hiding(SECRET_KEY); }

}  // namespace corvane
