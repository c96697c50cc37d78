/*
 * Reads the system's wall and steady clocks through std::chrono and breaks an instant into local
 * date and time with POSIX localtime_r, all behind one shared object that holds no state.
 */
#include <time.h>

#include "clock/clock.h"

namespace corvane {

namespace {

class SystemClock : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now();
  }

  std::chrono::steady_clock::time_point steady_now() const override {
    return std::chrono::steady_clock::now();
  }

  LocalTime to_local(std::chrono::system_clock::time_point t) const override {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(t.time_since_epoch());
    auto secs = duration_cast<seconds>(micros);
    // The cast rounds toward zero: -1 microsecond gives 0 seconds, lowered here to -1, so that
    // micros - secs is 999999 and not negative.
    if (secs > micros) secs -= seconds(1);  // floor for instants before 1970
    const time_t tt = static_cast<time_t>(secs.count());
    struct tm tm_local {};
    localtime_r(&tt, &tm_local);
    LocalTime local;
    local.date = year_month_day{year(tm_local.tm_year + 1900),
                                month(static_cast<unsigned>(tm_local.tm_mon + 1)),
                                day(static_cast<unsigned>(tm_local.tm_mday))};
    // localtime_r works in whole seconds, so the fraction is added back here.
    local.time_of_day = hours(tm_local.tm_hour) + minutes(tm_local.tm_min) +
                        seconds(tm_local.tm_sec) + (micros - secs);
    return local;
  }
};

}  // namespace

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace corvane
