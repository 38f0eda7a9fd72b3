#include "app/run_report.h"

#include <utility>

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

RunReport::RunReport(const std::string& file_name, WallClockReading start, Clock clock)
    : file_name_(file_name), file_(file_name, std::ios::out | std::ios::trunc),
      start_(std::move(start)), clock_(std::move(clock)) {
  if (!file_) throw OutputError(file_name, "cannot open the run report file for writing");
}

void RunReport::write_run_report(double energy) { write_run_report(energy, clock_()); }

void RunReport::write_run_report(double energy, const WallClockReading& end) {
  write_run_report_block(file_, start_, end, energy);
  file_.flush();
  if (!file_) throw OutputError(file_name_, "cannot write the run report file");
}

void RunReport::close() {
  file_.close();
  if (file_.fail()) throw OutputError(file_name_, "cannot write the run report file");
}

}  // namespace kelbrix
