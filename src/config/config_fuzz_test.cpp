// Feeds many mutated settings files through reading, merging and checking:
// each must load or fail with corvane::Error (ConfigLoadError for YAML
// errors), never with another exception, a crash or a hang.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "defaults/defaults.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

// A small deterministic generator, so that a failing case can be replayed.
class Random {
 public:
  explicit Random(uint64_t seed) : _state(seed) {}
  uint64_t next() {
    _state = _state * 6364136223846793005ULL + 1442695040888963407ULL;
    return _state >> 33;
  }
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }

 private:
  uint64_t _state;
};

const char* const SNIPPETS[] = {
    ":",      ": ",         "- ",           "\t",       "\"",          "'",
    "#",      "&a ",        "*a",           "<<: ",     "<<: *a",      "!!int ",
    "!!str ", "!!map ",     "!foo ",        "[",        "]",           "{",
    "}",      ",",          "\n",           "  ",       "|\n",         ">-\n",
    "? ",     "---\n",      "...\n",        "~",        "0x",          "99999999999999999999",
    "1:30",   "2024-02-30", "\xEF\xBB\xBF", "\xff\xfe", "%YAML 1.1\n", "%TAG ! tag:x:\n",
    "\\",     "\\x",        "\r\n",         "\0",       "sources: ",   "path: ",
    "vlc: ",  "- path: /",  ".inf",         "0b",       "08:00-12:00",
};

std::string mutate(std::string text, Random& random) {
  const size_t steps = 1 + random.below(4);
  for (size_t s = 0; s < steps; ++s) {
    const size_t at = random.below(text.size() + 1);
    switch (random.below(5)) {
      case 0:
      case 1: {
        const std::string snippet = SNIPPETS[random.below(std::size(SNIPPETS))];
        text.insert(at, snippet.empty() ? std::string(1, '\0') : snippet);
        break;
      }
      case 2:
        text.erase(at, random.below(12));
        break;
      case 3:
        if (at < text.size()) text.insert(at, text.substr(at, random.below(40)));
        break;
      case 4:
        if (at < text.size()) text[at] = static_cast<char>(random.below(128));
        break;
    }
  }
  return text;
}

std::string escaped(const std::string& text) {
  std::ostringstream out;
  for (unsigned char c : text) {
    if (c == '\n') {
      out << "\\n";
    } else if (c < 32 || c >= 127) {
      out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
    } else {
      out << c;
    }
  }
  return out.str();
}

std::string example_settings() {
  std::ifstream in(std::filesystem::path(CORVANE_REPO_DIR) / "corvane.yaml");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ConfigFuzzTest, MutatedSettingsLoadOrFailWithTheProgramsErrors) {
  testing::TempFolder t;
  const std::string main = t.make_folder("main");
  const std::vector<std::string> seeds = {
      example_settings(),
      fmt::format("debug: false\nsources:\n  - path: {}\n    special: yes\n"
                  "vlc:\n  path: /bin/true\n",
                  main),
      fmt::format("base: &b {{host: 127.0.0.1, port: 8080}}\nvlc:\n  <<: *b\n  path: /bin/true\n"
                  "sources: [{{path: '{0}', playing_time: 08:00-12:00}},"
                  " {{path: \"{0}\", play_every_minutes: 1:30}}]\n",
                  main),
      fmt::format("media_extensions: [.mp4, !!str .avi]\nimage_play_duration: !!float 2\n"
                  "filename_with_a_date_pattern: |\n  ^(\\d\\d)(\\d\\d)(\\d\\d)\nsources:\n- path: "
                  ">-\n    {}\n"
                  "vlc: {{path: /bin/true, options: [-I, dummy]}}\n",
                  main),
  };
  const std::string file = t / "fuzz.yaml";
  Random random(20240101);
  int loaded = 0, checked = 0, refused = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string text = mutate(seeds[static_cast<size_t>(i) % seeds.size()], random);
    {
      // A new file each time: ext4 flushes a truncated and rewritten file to
      // disk on close, which would make the loop wait on the disk.
      std::filesystem::remove(file);
      std::ofstream out(file, std::ios::binary);
      out << text;
    }
    try {
      const MergedConfig merged = merge_config(load_yaml_file(file), defaults());
      ++loaded;
      // As a development build checks: the seeds leave the password unset.
      const Config config = check_config(merged, false);
      ++checked;
      // Source entries fail only when they are used, and then only with
      // a message meant for the user.
      for (const SourceEntry& entry : config.sources) {
        try {
          settings_of(entry);
        } catch (const Error&) {
        }
      }
    } catch (const Error&) {
      ++refused;
    } catch (const std::exception& e) {
      FAIL() << "case " << i << " threw " << error_type_name(e) << ": " << e.what()
             << "\ninput: " << escaped(text);
    } catch (...) {
      FAIL() << "case " << i << " threw a non-standard exception\ninput: " << escaped(text);
    }
  }
  // The mutations must leave enough valid files to reach the checks.
  EXPECT_GT(loaded, 300);
  EXPECT_GT(checked, 30);
  EXPECT_GT(refused, 300);
}

}  // namespace
}  // namespace corvane
