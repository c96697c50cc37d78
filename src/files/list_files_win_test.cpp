// The Windows listing: names arrive as UTF-16 and leave as UTF-8, the
// separator added is '\', and links are judged by their targets.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "files/list_files.h"
#include "files/wide_text.h"
#include "testing/log_capture.h"
#include "testing/temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using List = std::vector<std::string>;

const std::string CAFE = "caf\xc3\xa9.mp4";  // UTF-8

// Each test starts with four videos in the folder, a text file, and a folder named like a video
// with a file in it, so a listing that took folders or went down into them would show extra paths.
class ListFilesWinTest : public ::testing::Test {
 protected:
  ListFilesWinTest() : _path(_folder.path().string()) {
    for (const auto& name : {"a.mp4", "CLIP.MP4", "show.Mp4", "notes.txt"}) touch(name);
    touch(CAFE);
    _folder.make_folder("x.mp4");
    touch("x.mp4\\inner.mp4");
  }

  // Made by its wide name: the narrow names of std::filesystem are in the
  // system's code page, not UTF-8.
  void touch(const std::string& name) {
    HANDLE file = CreateFileW(wide_path(_path + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed assertion returns from this function, so CloseHandle gets only a handle that was
    // opened.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    CloseHandle(file);
  }

  // Some systems (Wine) report links made that are not there.
  bool link(const std::string& name, const std::string& target, DWORD flags) {
    const std::wstring path = wide_path(_path + "\\" + name);
    // GetFileAttributesW looks at the link itself and not at its target, so a link to nothing
    // still counts as made.
    return CreateSymbolicLinkW(path.c_str(), wide_path(_path + "\\" + target).c_str(),
                               flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
           GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  static List sorted(const PathList& list) {
    List paths(list.paths.begin(), list.paths.end());
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  // What a listing should give, sorted as `sorted` does, so the order in which the system lists
  // names plays no part: folder "C:/v", separator "\" and name "a.mp4" give "C:/v\a.mp4".
  List paths(const std::string& folder, std::string_view separator, const List& names) const {
    List out;
    for (const auto& name : names) out.push_back(folder + std::string(separator) + name);
    std::sort(out.begin(), out.end());
    return out;
  }

  // Stays ahead of _path, which is initialised from it.
  testing::TempFolder _folder;
  std::string _path;
};

TEST_F(ListFilesWinTest, TakesFilesWhoseLowerCasedNameHasASuffix) {
  // Only the name is lower-cased, not the wanted suffix: CLIP.MP4 matches ".mp4", while ".MP4"
  // matches nothing. A suffix need not start at a dot, and an empty list of suffixes takes no
  // files.
  const struct {
    std::vector<std::string> extensions;
    List names;
  } cases[] = {
      {{".mp4"}, {"CLIP.MP4", "a.mp4", CAFE, "show.Mp4"}},
      {{".txt", ".mp4"}, {"CLIP.MP4", "a.mp4", CAFE, "show.Mp4", "notes.txt"}},
      {{".MP4"}, {}},
      {{"\xc3\xa9.mp4"}, {CAFE}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.extensions));
    EXPECT_EQ(sorted(list_files_with_extensions(_path, c.extensions)), paths(_path, "\\", c.names));
  }
}

TEST_F(ListFilesWinTest, PathsKeepTheFolderAsWrittenWithOneSeparator) {
  std::string forward = _path;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  const List names = {"CLIP.MP4", "a.mp4", CAFE, "show.Mp4"};
  // The separator is what the listing must add: a folder that ends in '\' or '/' gets none, and
  // one written with '/' throughout still gets '\'.
  const struct {
    std::string folder;
    const char* separator;
  } cases[] = {
      {_path, "\\"}, {_path + "\\", ""}, {_path + "/", ""}, {forward, "\\"}, {forward + "/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const PathList list = list_files_with_extensions(c.folder, {".mp4"});
    EXPECT_EQ(sorted(list), paths(c.folder, c.separator, names));
    // Reads one past the end of each path: its characters must be followed by a zero, as a C
    // function given data() needs.
    for (const auto path : list.paths) EXPECT_EQ(path.data()[path.size()], '\0');
  }
}

TEST_F(ListFilesWinTest, LinksCountByTheirTargets) {
  // Only the first link may skip the test; once it is made, the others must work too.
  if (!link("link-to-file.mp4", "a.mp4", 0)) GTEST_SKIP() << "no symbolic links here";
  ASSERT_TRUE(link("link-to-folder.mp4", "x.mp4", SYMBOLIC_LINK_FLAG_DIRECTORY));
  ASSERT_TRUE(link("broken.mp4", "nowhere.mp4", 0));
  EXPECT_EQ(sorted(list_files_with_extensions(
                _path, {"link-to-file.mp4", "link-to-folder.mp4", "broken.mp4"})),
            paths(_path, "\\", {"link-to-file.mp4"}));
}

TEST_F(ListFilesWinTest, DeviceNamesAreLeftOutWithAWarning) {
  // Only the "\\?\" form of a path makes or removes a file of such a
  // name; the folder's own removal at the end would stumble on it.
  const std::vector<std::string> devices = {"CON.mp4", "nul.mp4", "Com1.mp4"};
  auto long_form = [&](const std::string& name) {
    return L"\\\\?\\" + wide_text(_path + "\\" + name);
  };
  // Declared before the first file is made, so the files go on each way out, the skip included,
  // and before the fixture removes the folder. Names that were not made just fail to delete.
  struct Remover {
    std::function<void()> remove;
    ~Remover() { remove(); }
  } remover{[&] {
    for (const auto& name : devices) DeleteFileW(long_form(name).c_str());
  }};
  for (const auto& name : devices) {
    HANDLE file = CreateFileW(long_form(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) GTEST_SKIP() << "cannot make " << name << " here";
    CloseHandle(file);
  }
  testing::LogCapture log;
  EXPECT_EQ(sorted(list_files_with_extensions(_path, {".mp4"})),
            paths(_path, "\\", {"CLIP.MP4", "a.mp4", CAFE, "show.Mp4"}));
  List lines = log.messages(spdlog::level::warn);
  // Upper case sorts before lower: "CON" comes ahead of "Com1" because 'O' is less than 'o', and
  // "nul" is last.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(
      lines,
      (List{
          "Leaving out " + _path + "\\CON.mp4: CON is a device name on Windows, not a file.",
          "Leaving out " + _path + "\\Com1.mp4: Com1 is a device name on Windows, not a file.",
          "Leaving out " + _path + "\\nul.mp4: nul is a device name on Windows, not a file.",
      }));
}

TEST_F(ListFilesWinTest, FolderThatCannotBeListedFailsNamingThePath) {
  // A missing last part may be told either way, a missing part before it is a path not found, and
  // notes.txt exists but is no folder.
  const struct {
    std::string path;
    std::vector<DWORD> errors;  // either, as the system tells it
  } cases[] = {
      {_path + "\\missing", {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND}},
      {_path + "\\missing\\inner", {ERROR_PATH_NOT_FOUND}},
      {_path + "\\notes.txt", {ERROR_DIRECTORY}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      list_files_with_extensions(c.path, {".mp4"});
      ADD_FAILURE() << "listed";
    } catch (const fs::filesystem_error& e) {
      // The system category means the value is a Windows error code, comparable with the ERROR_
      // constants.
      EXPECT_EQ(e.code().category(), std::system_category());
      EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), static_cast<DWORD>(e.code().value())),
                c.errors.end())
          << e.code().value();
      EXPECT_EQ(e.path1().string(), c.path);
    }
  }
}

}  // namespace
}  // namespace corvane
