/*
 * Turns measured durations and samples into the numbers a benchmark prints, and reads the
 * machine's load from /proc.
 */
#include "testing/figures.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace corvane::testing {

double milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double microseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  // Ten values at p = 0.11 give ceil(1.1) = 2, the second smallest; p = 0 gives rank 0, raised to
  // 1 below.
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
  return values[std::max<std::size_t>(rank, 1) - 1];
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace corvane::testing
