/*
 * Makes a uniquely named folder on disk for the life of one object and fills it with test files.
 * The constructor settles the path that the other methods join names to, and the destructor
 * deletes the whole tree, so returned paths are valid on disk only while the object lives.
 */
#include "testing/temp_folder.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "files/native_path.h"

namespace corvane::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  // A name nobody else has: create_directory fails on one that exists.
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path base = fs::temp_directory_path();
  // A taken name and a real error both lead to another try; after 101 failures (attempts 0 to 100)
  // it throws.
  for (int attempt = 0;; ++attempt) {
    _path = base / ("corvane-test-" + std::to_string(random() % 1000000000000ULL));
    std::error_code error;
    if (fs::create_directory(_path, error)) break;
    if (attempt == 100) throw std::runtime_error("cannot make a folder in " + base.string());
  }
  // Set explicitly because the mode from create_directory depends on the process's umask.
  fs::permissions(_path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(_path, ignored);
}

std::string TempFolder::operator/(const std::string& name) const {
  return utf8_path((_path / native_path(name)).make_preferred());
}

std::string TempFolder::write(const std::string& name, const std::string& text) const {
  const auto file = (_path / native_path(name)).make_preferred();
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + utf8_path(file));
  return utf8_path(file);
}

std::string TempFolder::make_folder(const std::string& name) const {
  const auto folder = (_path / native_path(name)).make_preferred();
  fs::create_directories(folder);
  return utf8_path(folder);
}

// Unlike write(), this makes no folders on the way, so any folder within `name` must already
// exist.
fs::path TempFolder::copy_media(const std::string& fixture, const std::string& name) const {
  const fs::path source = fs::path(CORVANE_REPO_DIR) / "tests" / "fixtures" / "media" / fixture;
  const fs::path target = _path / name;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  // Replaces whatever mode the copy took from the fixture with 644.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  return target;
}

}  // namespace corvane::testing
