#ifndef CORVANE_TESTING_TEMP_FOLDER_H_
#define CORVANE_TESTING_TEMP_FOLDER_H_

#include <filesystem>
#include <string>

namespace corvane::testing {

// A new empty folder under the system's temporary folder, with mode 755 so
// that an unprivileged program (VLC run as `nobody`) can read what is put
// in it. Removed with all its contents when this object dies.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return _path; }
  // The path of `name` inside the folder, as text.
  std::string operator/(const std::string& name) const;

  // Writes `text` to the file `name`, replacing it (folders on the way are
  // made), and returns its path.
  std::string write(const std::string& name, const std::string& text = "x") const;
  // Makes the folder `name` (and those on the way) and returns its path.
  std::string make_folder(const std::string& name) const;

  // Copies the test medium `fixture` (a file of tests/fixtures/media) into
  // this folder as `name`, readable by everyone, and returns its path.
  std::filesystem::path copy_media(const std::string& fixture, const std::string& name) const;

 private:
  std::filesystem::path _path;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_TEMP_FOLDER_H_
