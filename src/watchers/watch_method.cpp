#include "watchers/watch_method.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "log/escape.h"

namespace corvane {

namespace {

// The magic numbers of linux/magic.h and of the file systems' own sources.
constexpr std::array<std::uint32_t, 13> POLLED_FILE_SYSTEMS = {
    0x00006969,  // NFS
    0x0000517B,  // SMB
    0xFE534D42,  // SMB2
    0xFF534D42,  // CIFS
    0x65735546,  // FUSE
    0x01021997,  // 9p
    0x00C36400,  // Ceph
    0x5346414F,  // AFS
    0x6B414653,  // AFS
    0x73757245,  // Coda
    0x01161970,  // GFS2
    0x7461636F,  // OCFS2
    0x0000564C,  // NCP
};

}  // namespace

WatchMethod watch_method_for(std::uint64_t file_system_type) {
  // f_type is a signed word on some platforms: the 32-bit magic numbers may
  // arrive sign-extended.
  const auto type = static_cast<std::uint32_t>(file_system_type);
  return std::find(POLLED_FILE_SYSTEMS.begin(), POLLED_FILE_SYSTEMS.end(), type) !=
                 POLLED_FILE_SYSTEMS.end()
             ? WatchMethod::POLLING
             : WatchMethod::NOTIFICATIONS;
}

std::string watch_method_line(std::string_view folder, WatchMethod method, Platform platform) {
  const std::string shown = escape_control(folder);
  if (platform == Platform::WINDOWS) {
    return method == WatchMethod::POLLING
               ? fmt::format("Watching {} by polling: it is on a network drive.", shown)
               : fmt::format("Watching {} by ReadDirectoryChangesW.", shown);
  }
  return method == WatchMethod::POLLING
             ? fmt::format("Watching {} by polling: it is on a network or FUSE file system.", shown)
             : fmt::format("Watching {} by inotify.", shown);
}

}  // namespace corvane
