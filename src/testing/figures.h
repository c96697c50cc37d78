#ifndef CORVANE_TESTING_FIGURES_H_
#define CORVANE_TESTING_FIGURES_H_

#include <chrono>
#include <string>
#include <vector>

// What the benchmarks print with their figures.

namespace corvane::testing {

// The duration `d` in milliseconds, or in microseconds, with its fraction.
double milliseconds(std::chrono::steady_clock::duration d);
double microseconds(std::chrono::steady_clock::duration d);

// The nearest-rank percentile `p` (0 to 1) of `values`: the smallest value
// that at least p of them do not exceed; p = 0 gives the smallest, p = 1
// the largest. `values` must not be empty.
double percentile(std::vector<double> values, double p);

// The machine's load averages over 1, 5 and 15 minutes as /proc/loadavg
// gives them ("0.52 0.58 0.59"), since other work on the machine shows in
// the figures; blanks where it cannot be read.
std::string load_average();

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_FIGURES_H_
