// Reads settings texts of a growing number of keys and prints how long the
// YAML reading and the merge over the defaults take, per key, so that a
// step that grows faster than the text shows as a rising figure.
//
//   settings_bench [largest number of keys] [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/config_file.h"
#include "defaults/defaults.h"
#include "yaml/yaml.h"

namespace {

using Clock = std::chrono::steady_clock;

// Keys at the top, or all inside `vlc`, whose keys are laid over the
// defaults' one by one.
std::string settings_text(int keys, bool inside_vlc) {
  std::string text = inside_vlc ? "sources: []\nvlc:\n" : "sources: []\n";
  char line[64];
  for (int i = 0; i < keys; ++i) {
    std::snprintf(line, sizeof line, "%sk%07d: %d\n", inside_vlc ? "  " : "", i, i % 100);
    text += line;
  }
  return text;
}

double best_ms(int runs, const auto& step) {
  double best = 1e300;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    step();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 320000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  std::printf("%-5s %8s %10s %12s %12s %12s\n", "where", "keys", "bytes", "read ms", "merge ms",
              "us per key");
  for (const bool inside_vlc : {false, true}) {
    for (int keys = 10000; keys <= largest; keys *= 2) {
      const std::string text = settings_text(keys, inside_vlc);
      corvane::Value document;
      const double read = best_ms(runs, [&] { document = corvane::parse_yaml(text); });
      const double merge = best_ms(runs, [&] {
        (void)corvane::merge_config(document,
                                    corvane::defaults_table(false, corvane::Platform::OTHER));
      });
      std::printf("%-5s %8d %10zu %12.1f %12.1f %12.2f\n", inside_vlc ? "vlc" : "top", keys,
                  text.size(), read, merge, (read + merge) * 1000.0 / keys);
    }
  }
  return 0;
}
