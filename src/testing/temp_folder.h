#ifndef CORVANE_TESTING_TEMP_FOLDER_H_
#define CORVANE_TESTING_TEMP_FOLDER_H_

#include <filesystem>
#include <string>

namespace corvane::testing {

// A new folder under the system's temporary folder, with mode 755 so that
// an unprivileged program (VLC run as `nobody`) can read what is put in
// it. Removed with its contents when the object goes away.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return _path; }

  // Copies the test medium `fixture` (a file of tests/fixtures/media) into
  // this folder as `name`, readable by everyone, and returns its path.
  std::filesystem::path copy_media(const std::string& fixture, const std::string& name) const;

 private:
  std::filesystem::path _path;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_TEMP_FOLDER_H_
