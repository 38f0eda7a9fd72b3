#pragma once

#include <string>

#include "model/molecular_system.h"

namespace kelbrix {

// Reads the input script `script_file` in three passes into the settings, the
// pair coefficients, the minimization limits and options and the data file
// name, and sets system.script_name.  Asks nothing and writes nothing: a
// missing file, an unreadable value or a bad min_modify value throws
// InputError, an unsupported command or style throws UnsupportedCommand (both
// name the file and the line).
void read_input_script(const std::string& script_file, MolecularSystem& system, RunSettings& settings,
                       MinimizeLimits& limits, MinimizeOptions& options);

}  // namespace kelbrix
