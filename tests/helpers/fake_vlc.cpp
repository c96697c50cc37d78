// A stand-in for the VLC program in the launcher's tests.
//
// It writes what it was started with to the file named by FAKE_VLC_RECORD
// (a JSON object: its arguments, where its output streams lead, its open
// descriptors, its blocked and ignored signals), then behaves as
// FAKE_VLC_MODE says:
//   serve   (default) answer every GET on --http-host/--http-port like VLC
//           does without credentials: status 401 and a page naming VideoLAN
//   silent  never answer and never end
//   exit    end at once with status 0
// The record is written once the web server is bound, so a test that sees
// it knows the program is ready.

#include <dirent.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

std::string describe_stream(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "closed";
  struct stat null {};
  ::stat("/dev/null", &null);
  if (S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev) return "null";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::vector<int> open_descriptors() {
  std::vector<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  const int own = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) fds.push_back(fd);
  }
  ::closedir(dir);
  return fds;
}

// The hexadecimal mask of a "SigBlk:" or "SigIgn:" line of /proc/self/status.
std::string signal_mask(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      const auto start = line.find_first_not_of(" \t", field.size() + 1);
      return line.substr(start);
    }
  }
  return "";
}

void write_record(const std::vector<std::string>& args) {
  const char* path = std::getenv("FAKE_VLC_RECORD");
  if (path == nullptr) return;
  nlohmann::json record{{"argv", args},
                        {"stdout", describe_stream(STDOUT_FILENO)},
                        {"stderr", describe_stream(STDERR_FILENO)},
                        {"fds", open_descriptors()},
                        {"blocked", signal_mask("SigBlk")},
                        {"ignored", signal_mask("SigIgn")}};
  // Written beside and renamed, so that a reader never sees half of it.
  const std::string partial = std::string(path) + ".partial";
  {
    std::ofstream out(partial);
    out << record.dump();
  }
  std::rename(partial.c_str(), path);
}

std::string option_value(const std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) return args[i + 1];
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const char* mode_env = std::getenv("FAKE_VLC_MODE");
  const std::string mode = mode_env ? mode_env : "serve";

  if (mode == "exit") {
    write_record(args);
    return 0;
  }
  if (mode == "silent") {
    write_record(args);
    for (;;) ::pause();
  }

  httplib::Server server;
  server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
    res.status = 401;
    res.set_content("<html><body>Unauthorized. Powered by VideoLAN.</body></html>", "text/html");
  });
  const std::string host = option_value(args, "--http-host");
  const int port = std::atoi(option_value(args, "--http-port").c_str());
  if (!server.bind_to_port(host.c_str(), port)) {
    std::fprintf(stderr, "fake_vlc: cannot bind %s:%d\n", host.c_str(), port);
    write_record(args);
    for (;;) ::pause();
  }
  write_record(args);
  server.listen_after_bind();
  return 0;
}
