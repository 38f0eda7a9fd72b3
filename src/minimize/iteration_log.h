#pragma once

// The iteration log "iterate_TRUST.dat" and its echo on the console: banner,
// settings, column header, one line per accepted iterate, one per rejected
// trial, and the stop block.

#include <fstream>
#include <string>
#include <string_view>

#include "io/console.h"
#include "model/molecular_system.h"

namespace kelbrix {

inline constexpr const char* iteration_log_file_name = "iterate_TRUST.dat";

// Record texts of the log, exposed so each layout can be checked on its own.
namespace log_records {
std::string star_line();
std::string title_line(bool console);
std::string credit_line(int which);  // 1 or 2
// The six settings lines; the CG limit is I12 in the file and I7 on the console.
std::string settings_line(int which, const MinimizeLimits& limits, const MinimizeProgress& progress,
                          bool console);
std::string header_line();
std::string iteration_line(double energy, const MinimizeProgress& progress,
                           const EnergyBreakdown& breakdown);
std::string unsuccessful_line(double energy, const MinimizeProgress& progress);
std::string stop_line(const MinimizeLimits& limits, const MinimizeProgress& progress);
// The gradient norm in single precision (beyond its range: an infinity).
double to_single(double value);
}  // namespace log_records

class IterationLog {
 public:
  explicit IterationLog(Console& console) : console_(console) {}

  // Handles one log request ("START", "GH", "UNS", "CONV"; others write nothing).
  void write(double energy, const MinimizeLimits& limits, const MinimizeProgress& progress,
             const EnergyBreakdown& breakdown,
             std::string_view request);

 private:
  void to_file(const std::string& line);
  void to_console(const std::string& line) { console_.write_record(line); }

  Console& console_;
  std::ofstream file_;
};

}  // namespace kelbrix
