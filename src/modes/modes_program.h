#pragma once

#include <ostream>
#include <vector>

#include "modes/lowest_modes.h"
#include "modes/modes_options.h"
#include "modes/modes_report.h"

namespace kelbrix {

// One analysis: what the report shows, the modes and the mass scale.
struct ModesAnalysis {
  ModesSummary summary;
  LowestModes modes;
  std::vector<double> inverse_sqrt_mass;  // 1/sqrt(mass) of every coordinate
};

// Reads the script and the data file, evaluates once and solves both
// eigenproblems, as kelbrix-modes does; writes nothing.  Throws InputError
// (file, line, cause) on bad input.
ModesAnalysis analyse_modes(const ModesOptions& options);

// The whole kelbrix-modes run: returns the exit status (0 done, 1 bad input,
// 2 bad usage).  The report goes to `out` and to the report file; messages go
// to `err`.
int run_modes(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace kelbrix
