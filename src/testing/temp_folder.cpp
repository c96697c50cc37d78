#include "testing/temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace corvane::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "corvane-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  _path = pattern;
  fs::permissions(_path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(_path, ignored);
}

std::string TempFolder::write(const std::string& name, const std::string& text) const {
  const auto file = _path / name;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file.string();
}

std::string TempFolder::make_folder(const std::string& name) const {
  const auto folder = _path / name;
  fs::create_directories(folder);
  return folder.string();
}

fs::path TempFolder::copy_media(const std::string& fixture, const std::string& name) const {
  const fs::path source = fs::path(CORVANE_REPO_DIR) / "tests" / "fixtures" / "media" / fixture;
  const fs::path target = _path / name;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  return target;
}

}  // namespace corvane::testing
