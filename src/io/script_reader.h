#pragma once

#include "io/console.h"
#include "model/molecular_system.h"

namespace kelbrix {

// Prompts for the script name on the console, reads the script in three passes
// into the settings, the pair coefficients, the minimize limits and the data
// file name.  Throws InputError on a missing file or an unreadable value;
// an unsupported command writes its message, pauses and throws UnsupportedCommandStop.
void read_input_script(MolecularSystem& system, RunSettings& settings, MinimizeRecord& record,
                       Console& console);

}  // namespace kelbrix
