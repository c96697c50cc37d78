#ifndef CORVANE_DEFAULTS_PLATFORM_H_
#define CORVANE_DEFAULTS_PLATFORM_H_

namespace corvane {

// The operating systems whose settings differ.
enum class Platform { WINDOWS, MAC_OS, OTHER };

// The system this program is built for. The one place that asks the
// compiler; everything else takes a Platform and so can be tested for each.
constexpr Platform current_platform() {
#if defined(_WIN32)
  return Platform::WINDOWS;
#elif defined(__APPLE__)
  return Platform::MAC_OS;
#else
  return Platform::OTHER;
#endif
}

}  // namespace corvane

#endif  // CORVANE_DEFAULTS_PLATFORM_H_
