#ifndef CORVANE_CONFIG_VLC_SETTINGS_H_
#define CORVANE_CONFIG_VLC_SETTINGS_H_

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The `vlc` group of the settings: how VLC is started and reached.
struct VlcSettings {
  std::string host{};
  // As it goes on VLC's command line and into the address: a number of the
  // settings written in decimal, a text unchanged.
  std::string port{};
  std::string password{};
  std::string extraintf{};
  std::vector<std::string> options{};  // further command-line entries, in order
  // The executable; none when neither the settings nor the defaults give one.
  std::optional<std::string> path{};

  // The address of VLC's web interface: "http://<host>:<port>".
  std::string base_url() const { return "http://" + host + ":" + port; }

  friend bool operator==(const VlcSettings&, const VlcSettings&) = default;
};

}  // namespace corvane

#endif  // CORVANE_CONFIG_VLC_SETTINGS_H_
