#include "app/run_report.h"

#include <sstream>
#include <utility>

#include "io/atomic_file.h"

#include "io/input_error.h"
#include "io/records.h"

namespace kelbrix {

namespace {

void write_difference(std::ostream& out, const char* label, int end_value, int start_value) {
  out << records::ListRecord().text(label).integer(end_value - start_value).str() << '\n';
}

}  // namespace

void write_run_report_block(std::ostream& out, const WallClockReading& start,
                            const WallClockReading& end, double energy) {
  static constexpr const char* labels[8] = {
      "year=",       "month_of_year=",   "day_of_month=",      "time difference in minutes=",
      "hour of day=", "minutes of hour=", "seconds of minute=", "milliseconds of second="};
  out << records::ListRecord().text("date_time    array values:").str() << '\n';
  for (int field = 0; field < 8; ++field) {
    write_difference(out, labels[field], end.values[field], start.values[field]);
  }
  out << records::ListRecord().text("DATE=").text(end.date).text(start.date).str() << '\n';
  out << records::ListRecord().text("TIME=").text(end.time).text(start.time).str() << '\n';
  out << records::ListRecord().text("ZONE=").text(end.zone).text(start.zone).str() << '\n';
  out << records::format_a("     function value  : ", 30) << records::format_f(energy, 16, 8) << '\n';
}

namespace {
const char* const report_description = "the run report file";
}  // namespace

RunReport::RunReport(const std::string& file_name, WallClockReading start, Clock clock)
    : file_name_(file_name), start_(std::move(start)), clock_(std::move(clock)) {
  require_replaceable(file_name_, report_description);
}

void RunReport::write_run_report(double energy) { write_run_report(energy, clock_()); }

void RunReport::write_run_report(double energy, const WallClockReading& end) {
  std::ostringstream block;
  write_run_report_block(block, start_, end, energy);
  blocks_ += block.str();
  replace_file_contents(file_name_, blocks_, report_description);
}

}  // namespace kelbrix
