#pragma once

// The iteration log "iterate_TRUST.dat" and its echo on the console: banner,
// settings, column header, one line per accepted iterate, one per rejected
// trial, and the stop block.

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "minimize/protocol.h"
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
// The lines that name the min_modify options, after the six settings lines:
// none when both are at their defaults, else one for each option.
std::vector<std::string> option_lines(const MinimizeOptions& options);
std::string header_line();
std::string iteration_line(double energy, const MinimizeProgress& progress,
                           const EnergyBreakdown& breakdown);
std::string unsuccessful_line(double energy, const MinimizeProgress& progress);
// The stop line of the closing block, for the reason log_stop_reason names.
std::string stop_line(const MinimizeLimits& limits, const MinimizeProgress& progress);
// The gradient norm in single precision (beyond its range: an infinity).
double to_single(double value);
// The Ek/E0 column: the energy over the initial energy, and 1 when both are
// zero (a start at zero energy); after such a start a nonzero energy gives an
// infinity of its sign, never NaN.
double energy_ratio(double energy, double initial_energy);
}  // namespace log_records

// Every record goes to the file first, then to the console.  The file is
// flushed after each line of an iteration, so that a run that is killed keeps
// its log up to its last step; a line that cannot be written (a full disk)
// throws OutputError at once, naming the log.
class IterationLog {
 public:
  // Without `with_file` the log goes to the console alone (another process
  // writes the file).
  explicit IterationLog(std::ostream& console, bool with_file = true) : console_(console), with_file_(with_file) {}

  // Creates the log file; writes the banner, the settings (the options too
  // when they are not the defaults), the column header and the line of
  // iteration 0.
  void start(double energy, const MinimizeLimits& limits, const MinimizeOptions& options,
             const MinimizeProgress& progress, const EnergyBreakdown& breakdown);
  // The line of an accepted iterate.
  void iteration(double energy, const MinimizeProgress& progress, const EnergyBreakdown& breakdown);
  // The line of a rejected trial.
  void unsuccessful(double energy, const MinimizeProgress& progress);
  // The stop block, naming `logged` (logged_stop_reason); closes the file.
  void stop(StopReason logged);

 private:
  void to_file(const std::string& line);
  void to_console(const std::string& line) { console_ << line << '\n'; }
  void to_both(const std::string& line) {
    to_file(line);
    flush_file();
    to_console(line);
  }
  void flush_file();
  [[noreturn]] void fail_write() const;

  std::ostream& console_;
  bool with_file_ = true;
  std::ofstream file_;
};

}  // namespace kelbrix
