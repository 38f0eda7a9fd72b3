#pragma once

#include <string>

#include "model/molecular_system.h"

namespace kelbrix {

// Reads the input script `script_file` in three passes into the settings, the
// pair coefficients, the minimization limits and the data file name, and sets
// system.script_name.  Asks nothing and writes nothing: a missing file or an
// unreadable value throws InputError, an unsupported command or style throws
// UnsupportedCommand (both name the file and the line).
void read_input_script(const std::string& script_file, MolecularSystem& system, RunSettings& settings,
                       MinimizeLimits& limits);

}  // namespace kelbrix
