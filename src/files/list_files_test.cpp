/*
 * Runs the folder listing on real entries in a new temporary folder, and the type rule alone on
 * made-up types. The fixture fills the folder before each of its tests with files, links, a
 * sub-folder and a pipe, nearly all with names that qualify, so that the type has to decide.
 * Listings come in file system order, so they are sorted before they are compared.
 */
#include "files/list_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using List = std::vector<std::string>;

class ListFilesTest : public ::testing::Test {
 protected:
  ListFilesTest() {
    std::string pattern = (fs::temp_directory_path() / "corvane-list-XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs a writable string; each test gets a folder of
    // its own.
    _folder = mkdtemp(pattern.data());
    touch("a.mp4");
    touch("CLIP.MP4");
    touch("clip.Mp4");
    touch(".hidden.mp4");
    touch("notes.txt");
    touch("caf\xe9.mp4");  // Latin-1, not UTF-8
    // The name of this folder qualifies, so only its type keeps it out; the file inside would show
    // up if sub-folders were entered.
    fs::create_directory(_folder / "x.mp4");
    touch("x.mp4/inner.mp4");
    fs::create_symlink(_folder / "a.mp4", _folder / "link-to-file.mp4");
    fs::create_symlink(_folder / "x.mp4", _folder / "link-to-folder.mp4");
    fs::create_symlink(_folder / "nowhere", _folder / "broken.mp4");
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(mkfifo((_folder / "pipe.mp4").c_str(), 0644), 0);
  }
  ~ListFilesTest() override { fs::remove_all(_folder); }

  void touch(const std::string& name) { std::ofstream(_folder / name) << "x"; }

  // Copies the views into strings and sorts them by byte, so "." comes before capitals and
  // capitals before small letters.
  static List sorted(const PathList& list) {
    List paths(list.paths.begin(), list.paths.end());
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  fs::path _folder;
};

// The expected names are not sorted by the test, so each case must give them in byte order. A
// suffix needs no dot: "CLIP.MP4" is lower-cased to "clip.mp4", which ends with "lip.mp4".
TEST_F(ListFilesTest, TakesRegularFilesWhoseLowerCasedNameHasASuffix) {
  const std::string folder = _folder.string();
  struct Case {
    std::vector<std::string> extensions;
    List names;
  } cases[] = {
      {{".mp4"},
       {".hidden.mp4", "CLIP.MP4", "a.mp4", "caf\xe9.mp4", "clip.Mp4", "link-to-file.mp4"}},
      {{".txt", ".mp4"},
       {".hidden.mp4", "CLIP.MP4", "a.mp4", "caf\xe9.mp4", "clip.Mp4", "link-to-file.mp4",
        "notes.txt"}},
      {{".MP4"}, {}},
      {{"mp4", ".txt"},
       {".hidden.mp4", "CLIP.MP4", "a.mp4", "caf\xe9.mp4", "clip.Mp4", "link-to-file.mp4",
        "notes.txt"}},
      {{"lip.mp4"}, {"CLIP.MP4", "clip.Mp4"}},
      {{}, {}},
      {{""},
       {".hidden.mp4", "CLIP.MP4", "a.mp4", "caf\xe9.mp4", "clip.Mp4", "link-to-file.mp4",
        "notes.txt"}},
  };
  for (const auto& c : cases) {
    List expected;
    for (const auto& name : c.names) expected.push_back(folder + "/" + name);
    EXPECT_EQ(sorted(list_files_with_extensions(folder, c.extensions)), expected)
        << ::testing::PrintToString(c.extensions);
  }
}

TEST(ListedFileRule, TheReportedTypeSettlesAllButLinksAndUnknownEntries) {
  using fs::file_type;
  // Where the type alone settles it, `target_is_regular` holds the opposite of the right answer,
  // so a rule that wrongly relied on the target would give a wrong result.
  const struct {
    file_type reported;
    bool target_is_regular;
    bool asks_target;
    bool listed;
  } cases[] = {
      {file_type::regular, false, false, true},   {file_type::directory, true, false, false},
      {file_type::fifo, true, false, false},      {file_type::socket, true, false, false},
      {file_type::character, true, false, false}, {file_type::block, true, false, false},
      {file_type::symlink, true, true, true},     {file_type::symlink, false, true, false},
      {file_type::unknown, true, true, true},     {file_type::unknown, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reported));
    // Records whether the rule called back, since an unneeded question would cost a stat in the
    // real listing.
    bool asked = false;
    EXPECT_EQ(is_listed_file(c.reported,
                             [&] {
                               asked = true;
                               return c.target_is_regular;
                             }),
              c.listed);
    EXPECT_EQ(asked, c.asks_target);
  }
}

TEST_F(ListFilesTest, PathsKeepTheFolderAsWrittenWithOneSeparator) {
  const std::string folder = _folder.string();
  const std::vector<std::string> mp4 = {".mp4"};
  const List plain = sorted(list_files_with_extensions(folder, mp4));
  // Stops here if the listing is not complete, so the comparisons below do not pass on empty lists
  // and front() has an element.
  ASSERT_EQ(plain.size(), 6u);
  EXPECT_EQ(sorted(list_files_with_extensions(folder + "/", mp4)), plain);

  // Not normalised: extra separators and dots stay as the caller wrote them.
  const auto doubled = sorted(list_files_with_extensions(folder + "//", mp4));
  EXPECT_EQ(doubled.front(), folder + "//.hidden.mp4");
  const auto dotted = sorted(list_files_with_extensions(folder + "/./x.mp4", mp4));
  EXPECT_EQ(dotted, List{folder + "/./x.mp4/inner.mp4"});

  // Each path is followed by a NUL in the shared text, so it can be handed
  // to C interfaces as it stands.
  const auto list = list_files_with_extensions(folder, mp4);
  // Reading one past the view is valid only because of that NUL in the shared text.
  for (const auto path : list.paths) EXPECT_EQ(path.data()[path.size()], '\0');
}

TEST_F(ListFilesTest, FolderThatCannotBeListedFailsNamingThePath) {
  const std::string missing = (_folder / "missing").string();
  const std::string file = (_folder / "notes.txt").string();
  struct Case {
    std::string path;
    // An empty path is not taken as the current folder: opendir refuses it with ENOENT.
    int error;
  } cases[] = {{missing, ENOENT}, {file, ENOTDIR}, {"", ENOENT}};
  for (const auto& c : cases) {
    try {
      list_files_with_extensions(c.path, {".mp4"});
      // Reached only when no exception was thrown.
      ADD_FAILURE() << "listed " << c.path;
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.code().value(), c.error) << c.path;
      EXPECT_EQ(e.path1().string(), c.path);
      // The standard leaves the wording of what() open; this expects a library that puts the path
      // in square brackets, "[]" for the empty one.
      EXPECT_NE(std::string(e.what()).find("[" + c.path + "]"), std::string::npos) << e.what();
    }
  }
}

TEST_F(ListFilesTest, UnreadableFolderFails) {
  // Permission bits do not stop root, so the listing would succeed.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  fs::permissions(_folder / "x.mp4", fs::perms::none);
  EXPECT_THROW(list_files_with_extensions((_folder / "x.mp4").string(), {".mp4"}),
               fs::filesystem_error);
  // Gives the rights back, or the fixture's destructor could not empty this folder. The check
  // above is an EXPECT, so this line still runs when it fails.
  fs::permissions(_folder / "x.mp4", fs::perms::owner_all);
}

}  // namespace
}  // namespace corvane
