#include "testing/temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace corvane::testing {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  _path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

std::string TempFolder::write(const std::string& name, const std::string& text) const {
  const auto file = _path / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file.string();
}

std::string TempFolder::make_folder(const std::string& name) const {
  const auto folder = _path / name;
  std::filesystem::create_directories(folder);
  return folder.string();
}

}  // namespace corvane::testing
