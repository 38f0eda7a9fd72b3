/*
 * Builds the text of each log record and writes it to the log file and the console. The functions
 * in log_records only turn values into strings, while the IterationLog methods decide where each
 * string goes. A run calls start first, then iteration or unsuccessful as the steps go, and stop
 * last, which closes the file. File errors are not checked where a line is written: they stay in
 * the stream's state until flush_file or stop finds them and throws.
 */
#include "minimize/iteration_log.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "io/input_error.h"
#include "io/records.h"
#include "minimize/protocol_texts.h"
#include "minimize/stop_decision.h"

namespace kelbrix {

namespace log_records {

using records::format_a;
using records::format_es;
using records::format_i;

namespace {
constexpr int line_width = 135;
constexpr std::string_view title = "Kelbrix Algorithm";
}  // namespace

// Rounds to float and widens back, so 1e39 gives infinity and 1e-50 gives 0. The minimizer also
// uses it to refuse a gradient norm that would print as an infinity.
double to_single(double value) {
  // Values at or beyond the midpoint between the largest float and 2^128 round
  // to an infinity; converting them directly would be undefined.
  constexpr double overflow = 0x1.ffffffp127;
  if (std::isnan(value)) return value;
  if (value >= overflow) return std::numeric_limits<double>::infinity();
  if (value <= -overflow) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(static_cast<float>(value));
}

double energy_ratio(double energy, double initial_energy) {
  // The test keeps 0/0 from giving NaN. With a negative start the ratio grows as the energy falls:
  // -250 after -200 gives 1.25.
  return energy == 0.0 && initial_energy == 0.0 ? 1.0 : energy / initial_energy;
}

std::string star_line() { return std::string(line_width, '*'); }

std::string title_line(bool console) {
  // The title has 17 characters, so it ends at column 70 in the file and 72 on the console; resize
  // fills both lines to 135.
  std::string line(console ? 55 : 53, ' ');
  line += title;
  line.resize(line_width, ' ');
  return line;
}

std::string credit_line(int which) {
  return format_a(which == 1 ? "Kelbrix: trust-region Newton minimizer with exact Hessian"
                             : "truncated conjugate-gradient inner solver",
                  line_width);
}

std::string settings_line(int which, const MinimizeLimits& limits, const MinimizeProgress& progress,
                          bool console) {
  switch (which) {
    case 1: return format_a("Convergence criterion   : ", 70) + format_es(limits.GTOL, 10, 2);
    case 2: return format_a("     Min trust region radius : ", 70) + format_es(limits.TR_RADIUS_MIN, 10, 2);
    case 3: return format_a("     Niter_max               : ", 70) + format_i(limits.Niter_max, 7);
    case 4:
      return format_a("     Inner_CG_iter_max       : ", 70) +
             format_i(limits.Inner_CG_iter_max, console ? 7 : 12);
    case 5: return format_a("     Initial potential enegy : ", 70) + format_es(progress.E0, 10, 2);
    default: break;
  }
  // Reached for 6, and for any number outside 1 to 5. The norm is rounded as in iteration_line, so
  // both show the same value.
  return format_a("     Initial norm_grad is    : ", 70) + format_es(to_single(progress.norm_grad), 10, 2);
}

std::vector<std::string> option_lines(const MinimizeOptions& options) {
  if (options.are_defaults()) return {};
  const bool relative = options.curvature == CurvatureTest::relative;
  const bool gradient = options.acceptance == StepAcceptance::gradient;
  return {format_a("     CG curvature test       : ", 70) + format_a(relative ? "relative" : "absolute", 10),
          format_a("     Trial step acceptance   : ", 70) + format_a(gradient ? "gradient" : "energy", 10)};
}

std::string header_line() {
  // Twelve titles for the twelve values of iteration_line. Their widths add up to 136, those of
  // the values to 6 + 9 x 12 + 2 x 8 = 130, so the blanks inside the titles matter for the
  // alignment.
  return format_a("   Niter ", 10) + format_a("E    ", 10) + format_a("EBonds ", 10) +
         format_a("EAngles", 12) + format_a("EDihedr", 12) + format_a("EImprop", 12) +
         format_a("EPairs", 12) + format_a("    ||gk||  ", 12) + format_a("     Ek/E0   ", 12) +
         format_a("      delta   ", 12) + format_a("   CGiter     ", 11) +
         format_a("  HessCalc    ", 11);
}

std::string iteration_line(double energy, const MinimizeProgress& r, const EnergyBreakdown& b) {
  std::string line = format_i(r.Niter, 6);
  // The order must stay that of the titles in header_line.
  for (const double v : {energy, b.EBonds, b.EAngles, b.EDihedr, b.EImprop, b.EPairs,
                         to_single(r.norm_grad), energy_ratio(energy, r.E0), r.delta}) {
    line += format_es(v, 12, 2);
  }
  return line + format_i(r.CGiter, 8) + format_i(r.HessCalc, 8);
}

// The minimizer writes this only once the next trial is evaluated, so a rejection followed
// directly by a stop leaves no such line.
std::string unsuccessful_line(double energy, const MinimizeProgress& r) {
  return format_a("  UNSUCCESSFUL ITERATION    ", 40) + format_es(r.delta, 12, 2) +
         format_i(r.CGiter, 8) + format_es(energy, 12, 2);
}

std::string stop_line(const MinimizeLimits& limits, const MinimizeProgress& progress) {
  return log_stop_line(log_stop_reason(progress, limits));
}

}  // namespace log_records

void IterationLog::to_file(const std::string& line) {
  if (!file_.is_open()) return;
  // Once the stream has failed, later lines write nothing and must not clear the errno of the
  // first failure.
  if (file_) errno = 0;  // so that a failure of this write leaves its own cause
  file_ << line << '\n';
}

void IterationLog::flush_file() {
  if (!file_.is_open()) return;
  file_.flush();
  // The stream buffers its output, so a full disk may show only here; the test also catches a
  // failure left by an earlier line.
  if (!file_) fail_write();
}

void IterationLog::fail_write() const {
  // Copied before the strings are built, since those calls may change errno.
  const int error = errno;
  throw OutputError(iteration_log_file_name,
                    std::string("cannot write the log file (") + (error ? std::strerror(error) : "write failed") + ")");
}

void IterationLog::start(double energy, const MinimizeLimits& limits, const MinimizeOptions& options,
                         const MinimizeProgress& progress, const EnergyBreakdown& breakdown) {
  using namespace log_records;
  if (with_file_) {
    // Discards the log of an earlier run. Without with_file_ the stream stays closed, and the file
    // steps that follow do nothing.
    file_.open(iteration_log_file_name, std::ios::out | std::ios::trunc);
    if (!file_) throw OutputError(iteration_log_file_name, "cannot create the log file");
  }
  for (const bool console : {false, true}) {
    const auto put = [&](const std::string& line) { console ? to_console(line) : to_file(line); };
    put(star_line());
    put(title_line(console));
    put(credit_line(1));
    put(credit_line(2));
    put(star_line());
  }
  for (const bool console : {false, true}) {
    const auto put = [&](const std::string& line) { console ? to_console(line) : to_file(line); };
    for (int which = 1; which <= 6; ++which) put(settings_line(which, limits, progress, console));
    for (const std::string& line : option_lines(options)) put(line);
    put(star_line());
    put(header_line());
    put(iteration_line(energy, progress, breakdown));
  }
  // One flush serves the whole opening block, so the console already has it when a failed write
  // throws.
  flush_file();
}

void IterationLog::iteration(double energy, const MinimizeProgress& progress,
                             const EnergyBreakdown& breakdown) {
  to_both(log_records::iteration_line(energy, progress, breakdown));
}

void IterationLog::unsuccessful(double energy, const MinimizeProgress& progress) {
  to_both(log_records::unsuccessful_line(energy, progress));
}

void IterationLog::stop(StopReason logged) {
  using namespace log_records;
  for (const std::string& line : {star_line(), log_stop_line(logged), star_line()}) to_both(line);
  if (!file_.is_open()) return;
  // Closing can still report a write error, so the state is tested once more.
  file_.close();
  if (file_.fail()) fail_write();
}

}  // namespace kelbrix
