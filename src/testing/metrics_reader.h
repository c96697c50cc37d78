#ifndef CORVANE_TESTING_METRICS_READER_H_
#define CORVANE_TESTING_METRICS_READER_H_

#include <string>
#include <vector>

namespace corvane::testing {

// A metrics file as the Prometheus client library's own text-format parser
// reads it (tests/helpers/read_metrics.py, run with Debian's python3).
struct ParsedMetrics {
  int status = -1;     // 0 when the parser took the whole file
  std::string output;  // everything the reader printed
  // "name{label=value,...} value", labels sorted, the value as a float.
  std::vector<std::string> samples;
  // "name type help" per family, in file order.
  std::vector<std::string> families;
};

ParsedMetrics parse_metrics_file(const std::string& path);

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_METRICS_READER_H_
