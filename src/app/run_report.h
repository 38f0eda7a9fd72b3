#pragma once

#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "app/wall_clock.h"

namespace kelbrix {

// Writes one report block: the field-by-field differences of `end` minus
// `start` (not normalised), both readings, and the energy value.
void write_run_report_block(std::ostream& out, const WallClockReading& start,
                            const WallClockReading& end, double energy);

// The run report file "datetime.out": opened (and emptied) before the
// minimization, it receives interim blocks and the final block.
class RunReport {
 public:
  using Clock = std::function<WallClockReading()>;

  // Opens the file; throws OutputError when it cannot be opened.
  RunReport(const std::string& file_name, WallClockReading start, Clock clock = read_wall_clock);

  // Takes a new clock reading and writes one block with `energy`.
  void write_run_report(double energy);
  void write_run_report(double energy, const WallClockReading& end);
  void close();

 private:
  std::string file_name_;
  std::ofstream file_;
  WallClockReading start_;
  Clock clock_;
};

}  // namespace kelbrix
