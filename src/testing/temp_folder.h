#ifndef CORVANE_TESTING_TEMP_FOLDER_H_
#define CORVANE_TESTING_TEMP_FOLDER_H_

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace corvane::testing {

// A fresh folder under the system's temporary folder, removed with all its
// contents when this goes out of scope.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    _path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return _path; }

  // Writes `content` to the file `name` inside the folder (replacing it).
  std::filesystem::path write(const std::string& name, const std::string& content = "x") const {
    const auto file = _path / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    return file;
  }

 private:
  std::filesystem::path _path;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_TEMP_FOLDER_H_
