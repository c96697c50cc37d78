#include <windows.h>

#include "clock/clock.h"

namespace corvane {

namespace {

// FILETIME counts 100-nanosecond ticks since 1601-01-01 UTC.
constexpr long long TICKS_FROM_1601_TO_1970 = 116444736000000000LL;

class SystemClock : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now();
  }

  std::chrono::steady_clock::time_point steady_now() const override {
    return std::chrono::steady_clock::now();
  }

  // The system's time zone with its daylight-saving rules for the year of
  // `t`, as Windows keeps them.
  LocalTime to_local(std::chrono::system_clock::time_point t) const override {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(t.time_since_epoch());
    auto secs = duration_cast<seconds>(micros);
    if (secs > micros) secs -= seconds(1);  // floor for instants before 1970
    const long long ticks = secs.count() * 10000000LL + TICKS_FROM_1601_TO_1970;
    FILETIME file_time;
    file_time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    file_time.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(ticks) >> 32);
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    if (!FileTimeToSystemTime(&file_time, &utc) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
      local = utc;  // outside what the system can convert: keep universal time
    }
    LocalTime out;
    out.date = year_month_day{year(local.wYear), month(local.wMonth), day(local.wDay)};
    out.time_of_day =
        hours(local.wHour) + minutes(local.wMinute) + seconds(local.wSecond) + (micros - secs);
    return out;
  }
};

}  // namespace

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace corvane
