#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "app/wall_clock.h"

namespace kelbrix {

// Writes one report block: the field-by-field differences of `end` minus
// `start` (not normalised), both readings, and the energy value.
void write_run_report_block(std::ostream& out, const WallClockReading& start,
                            const WallClockReading& end, double energy);

// The run report file "datetime.out": it receives interim blocks during the
// minimization and the final block after it.  The file is replaced whole with
// every block (replace_file_contents), so a reader never finds half a block;
// until the first block, the file of an earlier run stays as it was.
class RunReport {
 public:
  using Clock = std::function<WallClockReading()>;

  // Checks, before the minimization, that the file can be written; throws
  // OutputError when it cannot.
  RunReport(const std::string& file_name, WallClockReading start, Clock clock = read_wall_clock);

  // Takes a new clock reading and writes one block with `energy`.
  void write_run_report(double energy);
  void write_run_report(double energy, const WallClockReading& end);

 private:
  std::string file_name_;
  std::string blocks_;  // every block written so far: the file's contents
  WallClockReading start_;
  Clock clock_;
};

}  // namespace kelbrix
