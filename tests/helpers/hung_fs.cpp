// A file system in user space that stops answering on request, as a share
// whose server has gone: it holds a folder with the empty files a.mp4 and
// b.mp4 until the file named by HUNG_FS_TRIGGER exists; from then on every
// look at an entry (getattr), every open and every listing (readdir) waits
// until the caller is interrupted (a process that ends has its calls
// interrupted by the kernel; they then fail with EINTR).
//
// Usage: HUNG_FS_TRIGGER=/path/to/trigger hung_fs MOUNT_POINT -f
// With -f it runs in the foreground; ending it (SIGKILL) makes the calls
// that wait fail, and `fusermount3 -u -z MOUNT_POINT` takes the mount away.
#define FUSE_USE_VERSION 31

#include <fuse3/fuse.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char* const names[] = {"a.mp4", "b.mp4"};

// 0, or -EINTR once the call waited until it was interrupted.
int wait_when_hung() {
  const char* trigger = std::getenv("HUNG_FS_TRIGGER");
  if (trigger == nullptr || access(trigger, F_OK) != 0) return 0;
  while (!fuse_interrupted()) pause();
  return -EINTR;
}

bool is_listed(const char* path) {
  for (const char* name : names) {
    if (path[0] == '/' && std::strcmp(path + 1, name) == 0) return true;
  }
  return false;
}

int hung_getattr(const char* path, struct stat* st, fuse_file_info*) {
  if (const int interrupted = wait_when_hung()) return interrupted;
  std::memset(st, 0, sizeof *st);
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (!is_listed(path)) return -ENOENT;
  st->st_mode = S_IFREG | 0644;
  st->st_nlink = 1;
  return 0;
}

int hung_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                 fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOTDIR;
  if (const int interrupted = wait_when_hung()) return interrupted;
  const auto none = static_cast<fuse_fill_dir_flags>(0);
  fill(buffer, ".", nullptr, 0, none);
  fill(buffer, "..", nullptr, 0, none);
  for (const char* name : names) fill(buffer, name, nullptr, 0, none);
  return 0;
}

int hung_open(const char* path, fuse_file_info*) {
  if (const int interrupted = wait_when_hung()) return interrupted;
  return is_listed(path) ? 0 : -ENOENT;
}

// The thread of an interrupted call is told by a signal, which ends its
// pause.
void* hung_init(fuse_conn_info*, fuse_config* config) {
  config->intr = 1;
  return nullptr;
}

int hung_read(const char*, char*, size_t, off_t, fuse_file_info*) { return 0; }

fuse_operations operations() {
  fuse_operations o{};
  o.init = hung_init;
  o.getattr = hung_getattr;
  o.open = hung_open;
  o.read = hung_read;
  o.readdir = hung_readdir;
  return o;
}

}  // namespace

int main(int argc, char* argv[]) {
  // The signal that tells a thread of an interrupt (SIGUSR1 by default)
  // must end its pause, not the process.
  struct sigaction tell {};
  tell.sa_handler = [](int) {};
  sigaction(SIGUSR1, &tell, nullptr);
  const fuse_operations o = operations();
  return fuse_main(argc, argv, &o, nullptr);
}
