#pragma once

#include <string>

#include "model/molecular_system.h"

namespace kelbrix {

// Reads the input script named `script_file` as kelbrix does, without a prompt:
// the settings, the pair coefficients, the minimize limits and the data file
// name.  Throws InputError naming the file, the line and the cause, also for
// an unsupported command.
//
// TO BE REPLACED: this adapter answers the prompting reader's question from a
// string and discards its console output; it goes once the reader has its
// non-prompting entry point.
void read_script_without_prompt(const std::string& script_file, MolecularSystem& system, RunSettings& settings,
                                MinimizeRecord& limits);

}  // namespace kelbrix
