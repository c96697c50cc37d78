/*
 * Tests the way from YAML text to a typed Config: merging with the defaults, searching for the
 * file, loading it, and checking and reading the merged settings. The merge and check tests build
 * their input from strings through the helper merged, so they need no settings file, while the
 * load tests write files to a temporary folder and name them through the environment variable or
 * by path. CheckTest adds a small folder tree that the settings refer to as $T. Many cases sit in
 * tables that expect the whole message, so a change of wording in the settings code has to be made
 * here too.
 */
#include "config/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <yaml-cpp/exceptions.h>

#include <filesystem>
#include <optional>
#include <string>

#include "config/password_env.h"
#include "defaults/defaults.h"
#include "files/file_name.h"
#include "log/log.h"
#include "playlist/file_name_date.h"
#include "testing/environment.h"
#include "testing/error_message.h"
#include "testing/temp_folder.h"
#include "testing/value_printer.h"
#include "yaml/yaml.h"

namespace corvane {
namespace {

// The checks as a development build makes them, whatever this build is; the
// packaged build's own refusal of the built-in password is tested with
// check_config's flag below.
Config dev_check(const MergedConfig& merged) { return check_config(merged, false); }

using testing::TempFolder;

// Sets CORVANE_YAML (or removes it, for std::nullopt) for the life of the
// object, then puts back what was there.
class SettingsVariable {
 public:
  // An empty text and std::nullopt are different cases: the first leaves the variable set but
  // empty, the second removes it.
  explicit SettingsVariable(std::optional<std::string> value)
      : _variable(CONFIG_ENV_VAR, std::move(value)) {}

 private:
  // As a member it puts the old value back when the SettingsVariable goes out of scope, so a test
  // must give that object a name; a temporary would end before the load it is meant for.
  testing::ScopedEnv _variable;
};

// Parses `yaml` and merges it with a defaults table for a stated platform, not for the machine the
// test runs on, so the expected defaults are the same everywhere.
MergedConfig merged(const std::string& yaml, Platform platform = Platform::OTHER) {
  return merge_config(parse_yaml(yaml), defaults_table(false, platform));
}

// The search goes on behind the inserted text, so a replacement that itself contains `from` is not
// replaced again. `from` must not be empty: an empty text is found at once at any position, and
// the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The file gives three keys of vlc: port overrides a default, options is given anew and mine is
// unknown. The defaults not named, such as host and extraintf, must survive beside them.
TEST(MergeTest, VlcIsMergedOneLevelAndEverythingElseReplaced) {
  const MergedConfig c = merged(
      "vlc:\n"
      "  port: 9090\n"
      "  options: [--no-audio]\n"
      "  mine: {a: 1}\n"
      "media_extensions: [.mp4, .MOV]\n"
      "sources: [{path: /media, shuffle: maybe, extra: 1}]\n");
  // The password comes from the defaults table, so its text is not repeated here. The index relies
  // on vlc being the table's second entry and has to follow if the order changes.
  const Value vlc = Value::mapping(
      {{"host", "127.0.0.1"},
       {"port", 9090},
       {"password", *defaults_table(false, Platform::OTHER)[1].second.find("password")},
       {"extraintf", "http,luaintf"},
       {"options", Value::list({"--no-audio"})},
       {"mine", Value::mapping({{"a", 1}})}});
  EXPECT_EQ(c.VLC, vlc);
  EXPECT_EQ(c.MEDIA_EXTENSIONS, Value::list({".mp4", ".MOV"}));
  // Source entries are taken as given, unknown keys and all.
  EXPECT_EQ(
      c.SOURCES,
      Value::list({Value::mapping({{"path", "/media"}, {"shuffle", "maybe"}, {"extra", 1}})}));
  // Neither setting is named in the YAML above, so both must hold their defaults.
  EXPECT_EQ(c.PLAYLIST_EXTENSIONS, Value::list({".xspf"}));
  EXPECT_EQ(c.IMAGE_PLAY_DURATION, Value(60));
}

// Shows where the merge stops: it goes into vlc but not into the values below it, and it happens
// only when both sides are mappings.
TEST(MergeTest, AGroupInTheFileReplacesAGroupValueWhole) {
  const MergedConfig c =
      merged("vlc:\n  path: /usr/bin/vlc\n  options: {a: [1]}\n", Platform::WINDOWS);
  EXPECT_EQ(*c.VLC.find("path"), Value("/usr/bin/vlc"));
  // A mapping given for options is not merged any deeper; it becomes the value as it stands.
  EXPECT_EQ(*c.VLC.find("options"), Value::mapping({{"a", Value::list({1})}}));
  // A number is no mapping, so merge_config takes its other branch and the whole default group is
  // gone. The same holds for the key without a value on the next line, which leaves none, not the
  // defaults.
  EXPECT_EQ(merged("vlc: 5\n").VLC, Value(5));
  EXPECT_EQ(merged("vlc:\n").VLC, Value());
  // A mapping given where the default is no mapping replaces it too.
  EXPECT_EQ(merged("sources: {path: x}\n").SOURCES, Value::mapping({{"path", "x"}}));
}

TEST(MergeTest, KeysMatchExactlyAndUnknownKeysChangeNothing) {
  // A document with just an unknown key yields the plain defaults, which serve below to show that
  // a debug key changes DEBUG and leaves other settings alone.
  const MergedConfig defaults_only = merged("unknown: 1\n");
  const struct {
    const char* yaml;
    Value debug;
  } cases[] = {
      {"DEBUG: 0\n", Value(1)},  // capitals are not recognised
      {"Debug: 0\n", Value(1)},
      {"debug: 0\n", Value(0)},
      {"debug: false\n", Value(false)},
      {"debug:\n", Value()},  // given with no value: none, not set
      {"debug: ''\n", Value("")},
      {"nothing_here: true\n", Value(1)},
  };
  // The default of debug is 1, so a case that expects 1 shows that its key was ignored, while 0,
  // false, none and the empty text show that the given value was taken without conversion.
  for (const auto& c : cases) {
    const MergedConfig config = merged(c.yaml);
    EXPECT_EQ(config.DEBUG, c.debug) << c.yaml;
    EXPECT_EQ(config.VLC, defaults_only.VLC) << c.yaml;
    EXPECT_EQ(config.MEDIA_EXTENSIONS, defaults_only.MEDIA_EXTENSIONS) << c.yaml;
  }
  // None and false both switch debug off by truth value, although they compare as different values
  // above; the default of 1 keeps it on.
  EXPECT_FALSE(merged("debug:\n").DEBUG.truthy());
  EXPECT_FALSE(merged("debug: false\n").DEBUG.truthy());
  EXPECT_TRUE(merged("unknown: 1\n").DEBUG.truthy());
}

// The values differ from one another, so a row of the name table that points to the wrong member
// shows up: DEBUG must be 7 and IMAGE_PLAY_DURATION 5, and a mix-up would swap them.
TEST(MergeTest, EveryLowerCaseKeyReachesItsSetting) {
  const MergedConfig c = merged(
      "debug: 7\nvlc: {host: h}\nsources: [1]\nfilename_with_a_date_pattern: p\n"
      "media_extensions: [.a]\nplaylist_extensions: [.b]\nsource_mixing_function: chain\n"
      "ignore_playing_time_if_playlist_is_empty: yes\nimage_play_duration: 5\n");
  EXPECT_EQ(c.DEBUG, Value(7));
  EXPECT_EQ(*c.VLC.find("host"), Value("h"));
  EXPECT_EQ(c.SOURCES, Value::list({1}));
  EXPECT_EQ(c.FILENAME_WITH_A_DATE_PATTERN, Value("p"));
  EXPECT_EQ(c.MEDIA_EXTENSIONS, Value::list({".a"}));
  EXPECT_EQ(c.PLAYLIST_EXTENSIONS, Value::list({".b"}));
  EXPECT_EQ(c.SOURCE_MIXING_FUNCTION, Value("chain"));
  // The bare word yes is read as a boolean by the YAML reader, so the merged value is true and not
  // a text.
  EXPECT_EQ(c.IGNORE_PLAYING_TIME_IF_PLAYLIST_IS_EMPTY, Value(true));
  EXPECT_EQ(c.IMAGE_PLAY_DURATION, Value(5));
}

// The documents go straight to merge_config without a parse. None is tested before the kind, which
// gives an empty file a message of its own in place of one that shows null; the other values
// appear in the message as shown_value writes them, a text in quotes.
TEST(MergeTest, ADocumentThatIsNoMappingCannotBeMerged) {
  const struct {
    Value document;
    const char* message;
  } cases[] = {
      {Value(), "corvane.yaml is empty: it must hold a mapping of settings."},
      {Value::list({1, 2}), "corvane.yaml must hold a mapping of settings, not: [1, 2]."},
      {Value("debug"), "corvane.yaml must hold a mapping of settings, not: 'debug'."},
  };
  for (const auto& c : cases) {
    // The defaults do not matter here, because the document is refused before they are looked at.
    EXPECT_EQ(testing::error_message<ValueError>([&] { merge_config(c.document, defaults()); }),
              c.message);
  }
}

// Everything the choice depends on is passed in, so the packaged and the macOS rules can be tested
// in any build and on any system. In the second case /repo/src turns into /repo, which equals cwd,
// and one folder remains.
TEST(SearchTest, CandidateFolders) {
  const struct {
    bool packaged;
    const char* executable;
    const char* source_dir;
    const char* cwd;
    // The executable's path alone does not trigger the bundle rule: with this flag false the
    // Contents/MacOS folder is kept as it is. With it true the name must match in case too, so
    // /opt/macos stays unchanged.
    bool is_macos;
    std::vector<std::string> expected;
  } cases[] = {
      {false, "/opt/bin/corvane", "/repo/src", "/work", false, {"/repo", "/work"}},
      {false, "/opt/bin/corvane", "/repo/src", "/repo", false, {"/repo"}},
      {false, "", "/repo/source", "/work", false, {"/repo/source", "/work"}},
      {false, "", "src", "/work", false, {"/work"}},  // made absolute first
      {true, "/opt/corvane/bin/corvane", "/repo/src", "/work", false, {"/opt/corvane/bin"}},
      {true,
       "/Applications/Corvane.app/Contents/MacOS/corvane",
       "/repo/src",
       "/work",
       true,
       {"/Applications/Corvane.app/Contents/MacOS/../../.."}},
      {true,
       "/Applications/Corvane.app/Contents/MacOS/corvane",
       "/repo/src",
       "/work",
       false,
       {"/Applications/Corvane.app/Contents/MacOS"}},
      {true, "/opt/macos/corvane", "/repo/src", "/work", true, {"/opt/macos"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(candidate_folders(c.packaged, c.executable, c.source_dir, c.cwd, c.is_macos),
              c.expected)
        << c.packaged << " " << c.executable << " " << c.source_dir << " " << c.cwd;
  }
}

TEST(SearchTest, NotFoundMessage) {
  EXPECT_EQ(
      not_found_message({"/repo", "/work"}),
      "Cannot find the configuration file corvane.yaml in any of these places: /repo, /work.");
  // The folder ends in two dots and the sentence adds its full stop, hence three dots at the end
  // of the expected text.
  EXPECT_EQ(not_found_message({"/a/MacOS/../../.."}),
            "Cannot find the configuration file corvane.yaml in any of these places: "
            "/a/MacOS/../../...");
}

// Sets up a folder without the file, one where the name belongs to a folder, and two that really
// hold it. The search must pass over the first two and stop at the third, although the fourth
// would do as well.
TEST(SearchTest, TakesTheFirstFolderHoldingTheFile) {
  TempFolder t;
  const std::string empty = t.make_folder("empty");
  const std::string misleading = t.make_folder("misleading");
  t.make_folder("misleading/corvane.yaml");  // a folder, not a file
  const std::string second = t.make_folder("second");
  const std::string third = t.make_folder("third");
  t.write("second/corvane.yaml", "debug: 0\n");
  t.write("third/corvane.yaml", "debug: 1\n");
  // The file name is joined on with the platform's own separator, so the expected path cannot be
  // written with a fixed slash.
  EXPECT_EQ(locate_yaml_config({empty, misleading, second, third}),
            second + preferred_separator() + "corvane.yaml");
  try {
    locate_yaml_config({empty, misleading});
    // Reached only when nothing was thrown; without it a search that wrongly succeeds would pass
    // unnoticed.
    ADD_FAILURE() << "found a file";
  } catch (const FileNotFoundError& e) {
    // The message lists the folders in the order they were searched, including the one that holds
    // a folder of the wanted name.
    EXPECT_EQ(std::string(e.what()), not_found_message({empty, misleading}));
  }
}

TEST(LoadTest, TheVariableNamesTheFileAndNoFolderIsSearched) {
  TempFolder t;
  // The name differs from the one the search looks for, and 42 is an unusual value, so the result
  // can hardly have come from a file found in a folder.
  const std::string path = t.write("elsewhere.yml", "debug: 42\n");
  // Must stay alive until the load below has run, since the variable is read at that moment.
  SettingsVariable variable(path);
  EXPECT_EQ(load_yaml_config(), Value::mapping({{"debug", 42}}));
}

TEST(LoadTest, AnEmptyOrMissingVariableMeansTheSearch) {
  if (CORVANE_PACKAGED) GTEST_SKIP() << "the packaged build searches beside its executable";
  // In the development build the folder that holds src/ is searched first.
  const Value found = load_yaml_file(std::string(CORVANE_REPO_DIR) + "/corvane.yaml");
  // The two values take different ways through load_yaml_config: the empty text fails the test of
  // the first character, the removed variable fails the test for a null pointer. Both must end in
  // the folder search.
  for (std::optional<std::string> value :
       {std::optional<std::string>(""), std::optional<std::string>()}) {
    SettingsVariable variable(value);
    EXPECT_EQ(load_yaml_config(), found);
  }
}

TEST(LoadTest, AMissingFileIsAnError) {
  TempFolder t;
  const std::string path = t / "missing.yaml";
  SettingsVariable variable(path);
  // A named file that is missing must fail with the specific type and its own path, not with the
  // message that lists the searched folders.
  EXPECT_EQ(testing::error_message<FileNotFoundError>([&] { load_yaml_config(); }),
            "Cannot open the configuration file " + path + ": No such file or directory.");
  // A folder is refused before it is opened. On some systems it would otherwise open as a stream
  // that reads as empty, and the user would be told that the settings are empty.
  EXPECT_EQ(testing::error_message<Error>([&] { load_yaml_file(t.path().string()); }),
            "Cannot read the configuration file " + t.path().string() + ": Is a directory.");
}

TEST(LoadTest, InvalidYamlNamesCorvaneYamlWhateverTheFileIsCalled) {
  TempFolder t;
  // The list of sources is never closed, so the parser fails at the end of the text, on the third
  // line. The file's name is chosen to differ from the one in the message.
  SettingsVariable variable(t.write("broken.txt", "debug: 0\nsources: [1, 2\n"));
  try {
    build_config();
    ADD_FAILURE() << "accepted broken YAML";
  } catch (const ConfigLoadError& e) {
    EXPECT_STREQ(e.what(), "corvane.yaml does not contain valid YAML.");
    try {
      // Throws the nested cause when there is one. If none is attached the call returns, and the
      // next line reports that.
      std::rethrow_if_nested(e);
      ADD_FAILURE() << "no cause attached";
    } catch (const YAML::ParserException& cause) {
      EXPECT_EQ(cause.mark.line, 2);
      EXPECT_NE(std::string(cause.what()).find("yaml-cpp: error at line 3, column 1"),
                std::string::npos);
    }
    const std::string trace = format_trace(e);
    EXPECT_NE(trace.find("YAML::ParserException: yaml-cpp: error at line 3, column 1"),
              std::string::npos)
        << trace;
    const std::string last = "corvane::ConfigLoadError: corvane.yaml does not contain valid YAML.";
    // The outermost error ends the trace, after its cause, so the last line is the message meant
    // for the user.
    EXPECT_EQ(trace.substr(trace.size() - last.size()), last) << trace;
  }
}

TEST(LoadTest, AKeyGivenTwiceRefusesTheFileNamingTheKeyAndBothLines) {
  TempFolder t;
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"debug: 0\nvlc: {port: 1}\nsources: []\nimage_play_duration: 3\n\n"
       "# the real ones\n\n# ...\nsources: [{path: media}]\n",
       "The key sources is given twice in corvane.yaml, at lines 3 and 9."},
      {"sources:\n  - path: a\n    special: true\n    path: b\n",
       "The key path is given twice in corvane.yaml, at lines 2 and 4."},
      {"vlc:\n  password: one\n  port: 9\n  password: two\n",
       "The key password is given twice in corvane.yaml, at lines 2 and 4."},
      {"vlc: {port: 1, host: h, port: 2}\n",
       "The key port is given twice in corvane.yaml, on line 1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = t.write("settings.yml", c.text);
    EXPECT_EQ(testing::error_message<ConfigLoadError>([&] { load_yaml_file(path); }), c.message);
  }
}

// (Devices and named pipes: see the program's tests.)
TEST(LoadTest, RefusesAFileOverTheLimit) {
  TempFolder t;
  // Nine bytes of settings and 1,048,576 of padding make 1,048,585 bytes, just over the limit. The
  // padding is a YAML comment, so size is the only reason to refuse the file.
  const std::string big = t.write("big.yaml", "debug: 0\n" + std::string(1024 * 1024, '#'));
  // The newline and `debug: 0` take nine bytes, so the padding is shortened by nine and the file
  // holds exactly 1,048,576. The limit itself is still allowed, and the setting at the very end
  // proves that the text was read completely.
  const std::string limit = t.write("limit.yaml", std::string(1024 * 1024 - 9, '#') + "\ndebug: 0");
  EXPECT_EQ(load_yaml_file(limit), Value::mapping({{"debug", 0}}));
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {big, "Cannot read the configuration file " + big +
                ": it holds more than 1 MiB, the most a settings file may hold."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(testing::error_message<Error>([&] { load_yaml_file(c.path); }), c.message);
  }
}

// A value the YAML reader cannot type is named in its error, but not under
// a key `password`.
TEST(LoadTest, AnUnreadablePasswordIsNotShownInTheTrace) {
  TempFolder t;
  // Two spaces, the key, the colon and a space fill twelve columns, so a plain value starts in
  // column 13. A list's first entry starts in 14, behind the bracket, and the date inside {a: [x,
  // ...]} in 21. The dates are impossible ones, as 2023 was no leap year.
  const struct {
    const char* value;
    const char* hidden;
    int column;
  } cases[] = {
      {"99999999999999999999999", "99999999999999999999999", 13},
      {"!!int Tr0ub4dor", "Tr0ub4dor", 13},
      {"!!float Tr0ub4dor", "Tr0ub4dor", 13},
      {"2023-02-29", "2023-02-29", 13},
      {"!!bool Tr0ub4dor", "Tr0ub4dor", 13},
      // Also inside a list or a mapping given as the password.
      {"[!!int Tr0ub4dor]", "Tr0ub4dor", 14},
      {"{a: [x, 2023-02-29]}", "2023-02-29", 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The password stands on the third line of the text, which is the line the trace has to name.
    const std::string path =
        t.write("settings.yml", std::string("vlc:\n  port: 9\n  password: ") + c.value + "\n");
    try {
      load_yaml_file(path);
      ADD_FAILURE() << "accepted";
    } catch (const ConfigLoadError& e) {
      EXPECT_STREQ(e.what(), "corvane.yaml does not contain valid YAML.");
      const std::string trace = format_trace(e);
      EXPECT_NE(trace.find("yaml-cpp: error at line 3, column " + std::to_string(c.column) +
                           ": the value of password cannot be read (it is not shown)"),
                std::string::npos)
          << trace;
      // The place and the key are reported, but the text given as the value must not turn up
      // anywhere in the trace, the nested cause included.
      EXPECT_EQ(trace.find(c.hidden), std::string::npos) << trace;
    }
  }
  // Elsewhere the value is named.
  const std::string path = t.write("settings.yml", "vlc:\n  port: 99999999999999999999999\n");
  try {
    load_yaml_file(path);
    ADD_FAILURE() << "accepted";
  } catch (const ConfigLoadError& e) {
    EXPECT_NE(format_trace(e).find("integer out of range: 99999999999999999999999"),
              std::string::npos);
  }
}

// Gives each test a fresh folder with targets for the paths in the settings. A test writes its
// YAML and the expected message with $T, runs the check through failure or directly, and compares
// after expand has put in the real path.
class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings lead through symbolic links, and VLC's path is a POSIX
    // program.
    if (current_platform() == Platform::WINDOWS) {
      // A skip in SetUp also keeps the test's body from running, so no test meets a folder that is
      // only half prepared.
      GTEST_SKIP() << "needs symbolic links and /bin/true";
    }
    _t.make_folder("main");
    _t.make_folder("ads");
    // A file where a folder is expected: it exists, so it shows that the source path must be a
    // directory and not merely be present.
    _t.write("file.txt", "");
    std::filesystem::create_directory_symlink(_t / "main", _t / "link-to-main");
    std::filesystem::create_symlink("/bin/true", _t / "link-to-vlc");
  }
  // The settings in `yaml` with $T standing for the test's folder.
  MergedConfig settings(const std::string& yaml) const {
    return merged(replace_all(yaml, "$T", _t.path().string()));
  }
  // Expected messages go through the same replacement as the settings, so both sides name the same
  // folder.
  std::string expand(const std::string& text) const {
    return replace_all(text, "$T", _t.path().string());
  }
  // The message check_config fails with, or "" when it passes.
  std::string failure(const std::string& yaml) const {
    // Only the program's own errors are turned into text. Another exception leaves this function
    // and fails the test, so a case that expects a pass cannot hide it.
    try {
      dev_check(settings(yaml));
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }

  TempFolder _t;
};

constexpr const char* NO_SOURCE = "Please define at least one source in the configuration file.";
constexpr const char* BOTH =
    "Simultaneous use of <special> and <play_every_minutes> for a single source is currently not "
    "supported.";

// The four tests are: at least one source, each path a directory, not both flags on one entry, and
// a valid path to VLC. Several cases break two rules at once, and the message shows which one is
// tested first.
TEST_F(CheckTest, TheFourTestsInTheirOrder) {
  // Flags count by their truth value: play_every_minutes of 0.5 together with special: 1 is
  // refused, while 0 beside special: true passes, as does an empty special. Paths are not trimmed,
  // so the one with a leading blank is refused and the blank shows in the message. Links to a
  // folder and to a program are followed.
  const struct {
    const char* yaml;
    std::string message;
  } cases[] = {
      {"vlc: {path: /bin/true}\n", NO_SOURCE},
      {"sources: []\nvlc: {path: /bin/true}\n", NO_SOURCE},
      {"sources:\nvlc: {path: /bin/true}\n", NO_SOURCE},
      {"sources: {}\nvlc: {path: /bin/true}\n", NO_SOURCE},
      // The sources are tested before VLC's path.
      {"sources: []\nvlc: {path: /nowhere}\n", NO_SOURCE},
      {"sources: [{path: $T/missing}]\n", "The source path is not a directory: $T/missing."},
      {"sources: [{path: $T/file.txt}]\nvlc: {path: /bin/true}\n",
       "The source path is not a directory: $T/file.txt."},
      {"sources: [{path: ' $T/main'}]\nvlc: {path: /bin/true}\n",
       "The source path is not a directory:  $T/main."},
      // The folder is tested before the flags of the same entry.
      {"sources: [{path: $T/missing, special: true, play_every_minutes: 5}]\n",
       "The source path is not a directory: $T/missing."},
      // Entries are tested in order, each one fully.
      {"sources:\n  - {path: $T/main, special: yes, play_every_minutes: 5}\n  - {path: "
       "$T/missing}\n",
       BOTH},
      {"sources:\n  - {path: $T/main}\n  - {path: $T/ads, special: 1, play_every_minutes: 0.5}\n",
       BOTH},
      {"sources: [{path: $T/main, special: true, play_every_minutes: 0}]\nvlc: {path: $T/main}\n",
       "Invalid path to VLC: $T/main."},
      {"sources: [{path: $T/main, special: false, play_every_minutes: 5}]\nvlc: {path: $T/none}\n",
       "Invalid path to VLC: $T/none."},
      {"sources: [{path: $T/main}]\nvlc: {path: ''}\n", "Invalid path to VLC: ."},
      {"sources: [{path: $T/link-to-main}, {path: $T/ads, special: ''}]\n"
       "vlc: {path: $T/link-to-vlc}\n",
       ""},
      {"sources: [{path: $T/main, special: true, play_every_minutes: 0}]\nvlc: {path: /bin/true}\n",
       ""},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.yaml), expand(c.message)) << c.yaml;
}

// A value of the wrong kind is reported by the test that first needs it, so faults behind an
// earlier failure stay unmentioned: after a missing folder the entry abc is not reached.
TEST_F(CheckTest, ValuesThatCannotBeTestedFailWhereTheTestsMeetThem) {
  // An unquoted 2024 is read as a number and an empty path as null, hence the hint about quotes. A
  // bare `vlc:` replaces the default group with none and is no mapping, whereas leaving vlc out
  // keeps the defaults, which here lack a path.
  const struct {
    const char* yaml;
    std::string message;
  } cases[] = {
      {"sources: abc\n", "The setting sources must be a list of source entries, not: 'abc'."},
      {"sources: {path: x}\n",
       "The setting sources must be a list of source entries, not: {path: 'x'}."},
      {"sources: [abc]\n", "Each source entry must be a mapping, not: 'abc'."},
      {"sources: [{special: true}]\n", "A source entry has no path: {special: true}."},
      {"sources: [{path: 2024}]\n",
       "The path of a source entry must be a text, not: 2024 (write it in quotes)."},
      {"sources: [{path: }]\n",
       "The path of a source entry must be a text, not: null (write it in quotes)."},
      // A bad entry after a failing one is never reached.
      {"sources: [{path: $T/missing}, abc]\n", "The source path is not a directory: $T/missing."},
      {"sources: [{path: $T/main, special: on, play_every_minutes: 2}, {}]\n", BOTH},
      {"sources: [{path: $T/main}]\n",
       "The setting vlc has no path: give the path of the VLC executable."},
      {"sources: [{path: $T/main}]\nvlc: 5\n", "The setting vlc must be a mapping, not: 5."},
      {"sources: [{path: $T/main}]\nvlc:\n", "The setting vlc must be a mapping, not: null."},
      {"sources: [{path: $T/main}]\nvlc: {path: [a]}\n",
       "The setting vlc.path must be a text, not: ['a']."},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.yaml), expand(c.message)) << c.yaml;
}

TEST_F(CheckTest, KindsOfTheOtherSettingsAfterTheFourTests) {
  // Leaves the vlc mapping open on purpose: a case adds keys to it and closes it with a brace,
  // then may go on with settings of the top level.
  const std::string ok = "sources: [{path: $T/main}]\nvlc: {path: /bin/true";
  // The port must lie from 1 to 65535, so 0 and 65536 test both edges. It may be a number or a
  // text of digits: '9090' passes, while 8080.0 and ' 80' do not. The date pattern needs three
  // groups, and a named group counts as one. In the pattern that does not compile, offset 6 is the
  // end of its six characters.
  const struct {
    std::string yaml;
    std::string message;
  } cases[] = {
      {ok + ", port: abc}\n",
       "The setting vlc.port must be a whole number from 1 to 65535, not: 'abc'."},
      {ok + ", port: 0}\n", "The setting vlc.port must be a whole number from 1 to 65535, not: 0."},
      {ok + ", port: 65536}\n",
       "The setting vlc.port must be a whole number from 1 to 65535, not: 65536."},
      {ok + ", port: 8080.0}\n",
       "The setting vlc.port must be a whole number from 1 to 65535, not: 8080.0."},
      {ok + ", host: 12}\n", "The setting vlc.host must be a text, not: 12."},
      {ok + ", port: '99999'}\n",
       "The setting vlc.port must be a whole number from 1 to 65535, not: '99999'."},
      {ok + ", port: ' 80'}\n",
       "The setting vlc.port must be a whole number from 1 to 65535, not: ' 80'."},
      {ok + ", password: [a]}\n", "The setting vlc.password must be a text, not a list."},
      {ok + ", password: ''}\n",
       "The setting vlc.password must not be empty: VLC turns its web interface off without a "
       "password."},
      {ok + ", extraintf: [http]}\n", "The setting vlc.extraintf must be a text, not: ['http']."},
      {ok + ", options: -I dummy}\n",
       "The setting vlc.options must be a list of texts, not: '-I dummy'."},
      {ok + ", options: [-I, 1]}\n",
       "The setting vlc.options must be a list of texts, not: ['-I', 1]."},
      {ok + "}\nfilename_with_a_date_pattern: 5\n",
       "The setting filename_with_a_date_pattern must be a text, not: 5."},
      {ok + "}\nfilename_with_a_date_pattern: '^(\\d\\d'\n",
       "The setting filename_with_a_date_pattern does not compile: Invalid regular expression "
       "'^(\\d\\d': missing closing parenthesis at offset 6."},
      {ok + "}\nfilename_with_a_date_pattern: '^(\\d\\d)-(\\d\\d).*'\n",
       "The setting filename_with_a_date_pattern must have three groups (day, month and year), "
       "not 2: '^(\\d\\d)-(\\d\\d).*'."},
      {ok + "}\nfilename_with_a_date_pattern: x\n",
       "The setting filename_with_a_date_pattern must have three groups (day, month and year), "
       "not 0: 'x'."},
      {ok + "}\nfilename_with_a_date_pattern: '(?P<d>\\d+)-(\\d+)-(\\d+)'\n", ""},
      {ok + "}\nmedia_extensions: .mp4\n",
       "The setting media_extensions must be a list of texts, not: '.mp4'."},
      {ok + "}\nmedia_extensions:\n",
       "The setting media_extensions must be a list of texts, not: null."},
      {ok + "}\nplaylist_extensions: [1]\n",
       "The setting playlist_extensions must be a list of texts, not: [1]."},
      {ok + "}\nimage_play_duration: abc\n",
       "The setting image_play_duration must be a number of seconds (0 or more), not: 'abc'."},
      {ok + "}\nimage_play_duration: -1\n",
       "The setting image_play_duration must be a number of seconds (0 or more), not: -1."},
      {ok + "}\nimage_play_duration: .inf\n",
       "The setting image_play_duration must be a number of seconds (0 or more), not: .inf."},
      {ok + "}\nimage_play_duration: true\n",
       "The setting image_play_duration must be a number of seconds (0 or more), not: true."},
      // The four tests come first.
      {"sources: [{path: $T/missing}]\nmedia_extensions: .mp4\n",
       "The source path is not a directory: $T/missing."},
      {"sources: [{path: $T/main}]\nvlc: {path: /nowhere, port: x}\n",
       "Invalid path to VLC: /nowhere."},
      // What the kinds allow, and what is left to the playlists.
      {ok + ", port: '9090', password: 1234}\n", ""},
      {ok + ", port: 9090, options: []}\nimage_play_duration: 2.5\nmedia_extensions: []\n"
            "debug: [odd]\nignore_playing_time_if_playlist_is_empty: maybe\n"
            "source_mixing_function: 5\n",
       ""},
      {"sources:\n  - {path: $T/main, shuffle: maybe, item_play_duration: abc,\n"
       "     playing_time: soon, play_every_minutes: x, special: 0}\n"
       "vlc: {path: /bin/true}\n",
       ""},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.yaml), expand(c.message)) << c.yaml;
}

// No message shows the password, in debug mode's full trace neither: the
// key and the kind stand for it.
TEST_F(CheckTest, NoMessageShowsThePassword) {
  // Has to be quoted as a value in YAML cases where needed, and is unusual enough that finding it
  // in a trace can only mean that it leaked.
  const std::string secret = "Tr0ub4dor&3-xyz";
  const std::string ok = "sources: [{path: $T/main}]\n";
  // The password is put where a message would show the value around it: directly under vlc, in a
  // list given for vlc, in a source entry and deep in a command. When the password itself has the
  // wrong kind, the message names the kind and leaves the value out.
  const struct {
    std::string yaml;
    std::string message;
  } cases[] = {
      {ok + "vlc: [{path: /bin/true, password: '" + secret + "'}]\n",
       "The setting vlc must be a mapping, not: [{path: '/bin/true', password: <a text, not "
       "shown>}]."},
      {ok + "vlc: {path: /bin/true, password: 4711.0815}\n",
       "The setting vlc.password must be a text, not a number."},
      {ok + "vlc: {path: /bin/true, password: ['" + secret + "']}\n",
       "The setting vlc.password must be a text, not a list."},
      {ok + "vlc: {path: /bin/true, password: {" + secret + ": 1}}\n",
       "The setting vlc.password must be a text, not a mapping."},
      {ok + "vlc: {path: /bin/true, password: yes}\n",
       "The setting vlc.password must be a text, not a boolean."},
      {ok + "vlc: {path: /bin/true, password: 2024-01-01}\n",
       "The setting vlc.password must be a text, not a date."},
      {"sources: {path: $T/main, password: '" + secret + "'}\n",
       "The setting sources must be a list of source entries, not: {path: '$T/main', password: "
       "<a text, not shown>}."},
      {"sources: [{password: '" + secret + "'}]\n",
       "A source entry has no path: {password: <a text, not shown>}."},
      {"sources: [[{password: '" + secret + "'}]]\n",
       "Each source entry must be a mapping, not: [{password: <a text, not shown>}]."},
      {ok + "vlc: {path: /bin/true}\nscreen: {off_command: [{password: '" + secret + "'}]}\n",
       "The setting screen.off_command must be a list of texts: the program and its arguments, "
       "not: [{password: <a text, not shown>}] (write an argument such as off or 1 in quotes)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    try {
      dev_check(settings(c.yaml));
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), expand(c.message));
      const std::string trace = format_trace(e);
      // The number and the date stand for the cases whose password is not the secret text. Only
      // the digits before the point are searched for, so the way the fraction is written does not
      // matter.
      for (const std::string& word : {secret, std::string("4711"), std::string("2024-01-01")}) {
        EXPECT_EQ(trace.find(word), std::string::npos) << trace;
      }
    }
  }
  // merge_config shows the refused document too, before any check has run, so the hiding must
  // already work there and at any depth: here the password lies in a mapping within a mapping
  // within a list.
  EXPECT_EQ(
      testing::error_message<ValueError>([&] { merged("- vlc: {password: '" + secret + "'}\n"); }),
      "corvane.yaml must hold a mapping of settings, not: [{vlc: {password: <a text, not "
      "shown>}}].");
}

// A packaged build does not leave VLC's web interface on the built-in word,
// which anyone can look up; a development build (the demo) may.
TEST_F(CheckTest, APackagedBuildRefusesTheBuiltInPassword) {
  const std::string ok = "sources: [{path: $T/main}]\nvlc: {path: /bin/true";
  const std::string refusal =
      "VLC's web interface would have the built-in password, which anyone can look up: set a "
      "password of your own as vlc.password in the settings, or in the environment variable "
      "CORVANE_VLC_PASSWORD.";
  // password_variable stands for the environment variable, with nullptr for one that is not set.
  // It outranks the file: the built-in word given there is refused although the file has an own
  // password, and an own one there rescues settings that leave the password out.
  const struct {
    std::string yaml;
    const char* password_variable;
    bool packaged;
    std::string message;
  } cases[] = {
      {ok + "}\n", nullptr, true, refusal},
      {ok + ", password: playcrane}\n", nullptr, true, refusal},
      {ok + ", password: 'an own one'}\n", nullptr, true, ""},
      {ok + ", password: 1234}\n", nullptr, true, ""},
      {ok + "}\n", "from the service", true, ""},
      {ok + ", password: 'an own one'}\n", "playcrane", true, refusal},
      {ok + "}\n", nullptr, false, ""},
      // The other tests come first.
      {"sources: [{path: $T/main}]\nvlc: {path: /nowhere}\n", nullptr, true,
       "Invalid path to VLC: /nowhere."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    std::string message;
    try {
      // The variable's value is passed in by hand, so the real environment is not touched. It has
      // to go in before the check, which sees only the final password.
      check_config(with_password(settings(c.yaml), c.password_variable), c.packaged);
    } catch (const Error& e) {
      message = e.what();
    }
    // An empty message stands for settings that were accepted.
    EXPECT_EQ(message, expand(c.message));
  }
}

// Checks the conversion from plain values to typed fields, first with nearly everything given,
// then with the defaults, and last with the names of the mixing functions.
TEST_F(CheckTest, TheRecordHoldsTheSettingsTyped) {
  const Config c = dev_check(
      settings("sources: [{path: $T/main}, {path: $T/ads, play_every_minutes: '15'}]\n"
               "vlc: {path: /bin/true, host: h, port: '0090', password: 1234, extraintf: http,"
               " options: [-I, dummy]}\n"
               "media_extensions: [.a, .B]\nplaylist_extensions: [.x]\nimage_play_duration: 1.5\n"
               "debug: ''\nignore_playing_time_if_playlist_is_empty: maybe\n"
               "source_mixing_function: chain\nfilename_with_a_date_pattern: (.)(.)(.)\n"));
  EXPECT_FALSE(c.debug);
  EXPECT_EQ(c.vlc.host, "h");
  EXPECT_EQ(c.vlc.port, "0090");  // a text goes on the command line as it stands
  // A password written as a number is accepted and becomes the text of that number.
  EXPECT_EQ(c.vlc.password, "1234");
  EXPECT_EQ(c.vlc.extraintf, "http");
  EXPECT_EQ(c.vlc.options, (std::vector<std::string>{"-I", "dummy"}));
  EXPECT_EQ(c.vlc.path, "/bin/true");
  EXPECT_EQ(c.vlc.base_url(), "http://h:0090");
  EXPECT_EQ(c.media_extensions, (std::vector<std::string>{".a", ".B"}));
  EXPECT_EQ(c.playlist_extensions, std::vector<std::string>{".x"});
  // The media extensions come first and the playlist extensions after them, with the case of the
  // letters kept.
  EXPECT_EQ(c.allowed_extensions, (std::vector<std::string>{".a", ".B", ".x"}));
  EXPECT_EQ(c.image_play_duration, std::chrono::duration<double>(1.5));
  // The setting counts by its truth value, so the text maybe switches it on, just as the empty
  // text switched debug off above.
  EXPECT_TRUE(c.ignore_playing_time_if_playlist_is_empty);
  EXPECT_EQ(c.source_mixing_function, SourceMixing::CHAIN);
  EXPECT_EQ(c.filename_with_a_date_pattern, "(.)(.)(.)");
  ASSERT_EQ(c.sources.size(), 2u);
  EXPECT_EQ(settings_of(c.sources[0]).path, expand("$T/main"));
  EXPECT_EQ(settings_of(c.sources[0]).kind, SourceKind::REGULAR);
  // play_every_minutes makes the entry an advert, and its text '15' is read as 15 minutes.
  EXPECT_EQ(settings_of(c.sources[1]).kind, SourceKind::ADVERT);
  EXPECT_EQ(settings_of(c.sources[1]).advert_period, std::chrono::minutes(15));

  // The defaults, and what the kinds of the file make of them.
  const Config d = dev_check(settings("sources: [{path: $T/main}]\nvlc: {path: /bin/true}\n"));
  EXPECT_TRUE(d.debug);
  // The default port goes into the record as text as well, which the base URL below then uses
  // unchanged.
  EXPECT_EQ(d.vlc.port, "8080");
  EXPECT_EQ(d.vlc.base_url(), "http://127.0.0.1:8080");
  EXPECT_EQ(d.vlc.options, std::vector<std::string>{});
  EXPECT_EQ(d.allowed_extensions, (std::vector<std::string>{".mp4", ".avi", ".mov", ".mkv", ".webm",
                                                            ".png", ".jpg", ".xspf"}));
  EXPECT_EQ(d.image_play_duration, std::chrono::seconds(60));
  EXPECT_FALSE(d.ignore_playing_time_if_playlist_is_empty);
  EXPECT_EQ(d.source_mixing_function, SourceMixing::ZIP_EQUALLY);
  EXPECT_EQ(d.filename_with_a_date_pattern, DEFAULT_FILENAME_WITH_A_DATE_PATTERN);

  // A name that is not known, or a number, passes the check and leaves the field without a value,
  // so code that uses it has to expect std::nullopt.
  const struct {
    const char* yaml;
    std::optional<SourceMixing> expected;
  } mixing[] = {{"zip_equally", SourceMixing::ZIP_EQUALLY},
                {"chain", SourceMixing::CHAIN},
                {"interleave", std::nullopt},
                {"5", std::nullopt}};
  for (const auto& m : mixing) {
    SCOPED_TRACE(m.yaml);
    const Config config = dev_check(
        settings("sources: [{path: $T/main}]\nvlc: {path: /bin/true}\nsource_mixing_function: " +
                 std::string(m.yaml) + "\n"));
    EXPECT_EQ(config.source_mixing_function, m.expected);
  }
}

TEST_F(CheckTest, ReadingWithoutTheTestsNeedsNoVLCPath) {
  // These settings would fail dev_check twice, with a missing folder and no path to VLC.
  // read_config accepts them, leaves the VLC path without a value and still keeps the source
  // entry, whose settings can be read although its folder does not exist.
  const Config c = read_config(settings("sources: [{path: $T/missing}]\n"));
  EXPECT_EQ(c.vlc.path, std::nullopt);
  ASSERT_EQ(c.sources.size(), 1u);
  EXPECT_EQ(settings_of(c.sources[0]).path, expand("$T/missing"));
}

// Values inside a source entry pass the start-up; each entry keeps its own
// failure for the moment its playlist is made.
TEST_F(CheckTest, FailuresInsideSourceEntriesWaitInTheRecord) {
  // Passes although two of the three entries hold bad values, because the check looks only at the
  // folder and the two flags of an entry. 24:00 is out of range, since the last time of day is
  // 23:59.
  const Config c = dev_check(settings(
      "sources:\n  - {path: $T/main, item_play_duration: abc}\n"
      "  - {path: $T/ads, playing_time: '08:00-24:00'}\n  - {path: $T/main, shuffle: yes}\n"
      "vlc: {path: /bin/true}\n"));
  ASSERT_EQ(c.sources.size(), 3u);
  const std::string messages[] = {
      "Invalid <item_play_duration> of source $T/main: 'abc' is not a whole number.",
      "Invalid <playing_time> of source $T/ads: 24:00 in '08:00-24:00' is not a time of day from "
      "00:00 to 23:59.",
  };
  for (std::size_t i = 0; i < 2; ++i) {
    // The error appears only when settings_of is called, and its text names the setting and the
    // source, so the user can find the entry.
    EXPECT_EQ(testing::error_message<ValueError>([&] { settings_of(c.sources[i]); }),
              expand(messages[i]));
  }
  // The third entry is sound and must stay usable next to the two that fail.
  EXPECT_TRUE(settings_of(c.sources[2]).shuffle);
}

}  // namespace
}  // namespace corvane
