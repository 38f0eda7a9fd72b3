#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelbrix {

// One reading of the local wall clock, in the fields the run report prints.
struct WallClockReading {
  std::string date;  // "ccyymmdd" and two blanks (10 characters)
  std::string time;  // "hhmmss.sss" (10 characters)
  std::string zone;  // sign and "hhmm" of the offset from UTC (east positive), five blanks
  // year, month, day, offset from UTC in minutes, hour, minutes, seconds, milliseconds
  std::array<std::int32_t, 8> values{};
};

// Builds the reading of the given broken-down local time.
WallClockReading make_wall_clock_reading(int year, int month, int day, int offset_minutes, int hour,
                                         int minute, int second, int millisecond);

// The current local date, time and zone.
WallClockReading read_wall_clock();

}  // namespace kelbrix
