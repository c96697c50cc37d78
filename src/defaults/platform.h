#ifndef CORVANE_DEFAULTS_PLATFORM_H_
#define CORVANE_DEFAULTS_PLATFORM_H_

namespace corvane {

// The operating systems whose settings differ.
enum class Platform { kWindows, kMacOS, kOther };

// The system this program is built for. The one place that asks the
// compiler; everything else takes a Platform and so can be tested for each.
constexpr Platform current_platform() {
#if defined(_WIN32)
  return Platform::kWindows;
#elif defined(__APPLE__)
  return Platform::kMacOS;
#else
  return Platform::kOther;
#endif
}

}  // namespace corvane

#endif  // CORVANE_DEFAULTS_PLATFORM_H_
