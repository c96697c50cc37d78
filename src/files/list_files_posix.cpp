/*
 * Walks one folder through a POSIX directory stream and collects the paths of the entries that
 * qualify. Each name is tested before its type, so an entry with the wrong ending never costs a
 * stat. Paths that pass are stored in text blocks, and ownership of those blocks moves into the
 * result at the end, which keeps its views valid.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "files/file_suffix.h"
#include "files/list_files.h"
#include "text/text_blocks.h"

namespace corvane {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Takes the reason from errno, so it must be called directly after the call that failed.
[[noreturn]] void fail(const char* what, const std::string& path) {
  throw std::filesystem::filesystem_error(what, path,
                                          std::error_code(errno, std::generic_category()));
}

// The entry's type as the folder reports it; only links and file systems
// that report no type cost a stat.
std::filesystem::file_type reported_type(unsigned char d_type) {
  using std::filesystem::file_type;
  switch (d_type) {
    case DT_REG:
      return file_type::regular;
    case DT_LNK:
      return file_type::symlink;
    case DT_DIR:
      return file_type::directory;
    case DT_FIFO:
      return file_type::fifo;
    case DT_SOCK:
      return file_type::socket;
    case DT_CHR:
      return file_type::character;
    case DT_BLK:
      return file_type::block;
    default:
      return file_type::unknown;
  }
}

bool is_regular_file(int folder_fd, const dirent& entry) {
  return is_listed_file(reported_type(entry.d_type), [&] {
    // Flags of 0 make fstatat follow links, so the target is judged; a broken link makes it fail
    // and counts as no file.
    struct stat info;
    return fstatat(folder_fd, entry.d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
  });
}

}  // namespace

PathList list_files_with_extensions(const std::string& path,
                                    const std::vector<std::string>& extensions) {
  std::unique_ptr<DIR, DirCloser> folder(opendir(path.c_str()));
  if (!folder) fail("cannot open folder", path);
  // The descriptor belongs to the stream and is closed with it.
  const int folder_fd = dirfd(folder.get());
  const std::string_view separator = !path.empty() && path.back() == '/' ? "" : "/";

  auto text = std::make_shared<TextBlocks>();
  PathList list;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. A stat
    // of a broken link in the round before may have left ENOENT there.
    errno = 0;
    const dirent* entry = readdir(folder.get());
    if (entry == nullptr) {
      if (errno != 0) fail("cannot read folder", path);
      break;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!has_suffix_lowered(name, extensions)) continue;
    if (!is_regular_file(folder_fd, *entry)) continue;
    list.paths.push_back(text->add({path, separator, name}));
  }
  list.text = std::move(text);
  return list;
}

}  // namespace corvane
