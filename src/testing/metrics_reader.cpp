/*
 * Hands the metrics file to a Python script and sorts the printed lines into families, marked by
 * "# ", and samples.
 */
#include "testing/metrics_reader.h"

#include <sys/wait.h>

#include <cstdio>

#include "testing/program_run.h"

namespace corvane::testing {

ParsedMetrics parse_metrics_file(const std::string& path) {
  ParsedMetrics parsed;
  const std::string command =
      "/usr/bin/python3 '" CORVANE_REPO_DIR "/tests/helpers/read_metrics.py' '" + path + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return parsed;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) parsed.output.append(buffer, n);
  // The output is read to its end first, so the script cannot block on a full pipe while pclose
  // waits for it.
  const int status = ::pclose(pipe);
  parsed.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Standard error is merged in, so error text also lands among the samples; check status first.
  for (const auto& line : lines_of(parsed.output)) {
    if (line.starts_with("# ")) {
      parsed.families.push_back(line.substr(2));
    } else {
      parsed.samples.push_back(line);
    }
  }
  return parsed;
}

}  // namespace corvane::testing
