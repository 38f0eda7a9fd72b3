#include "app/wall_clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kelbrix {

WallClockReading make_wall_clock_reading(int year, int month, int day, int offset_minutes, int hour,
                                         int minute, int second, int millisecond) {
  WallClockReading reading;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d  ", year, month, day);
  reading.date = buffer;
  std::snprintf(buffer, sizeof buffer, "%02d%02d%02d.%03d", hour, minute, second, millisecond);
  reading.time = buffer;
  const int offset = std::abs(offset_minutes);
  std::snprintf(buffer, sizeof buffer, "%c%02d%02d     ", offset_minutes < 0 ? '-' : '+', offset / 60,
                offset % 60);
  reading.zone = buffer;
  reading.values = {year, month, day, offset_minutes, hour, minute, second, millisecond};
  return reading;
}

WallClockReading read_wall_clock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const int offset_minutes = static_cast<int>(local.tm_gmtoff / 60);
  return make_wall_clock_reading(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, offset_minutes,
                                 local.tm_hour, local.tm_min, local.tm_sec,
                                 static_cast<int>(now.tv_nsec / 1000000));
}

}  // namespace kelbrix
