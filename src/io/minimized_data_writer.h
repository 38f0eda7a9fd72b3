#pragma once

#include <string>

#include "model/molecular_system.h"

namespace kelbrix {

// "minimized_" followed by the script name, cut to 50 characters, trailing blanks removed.
std::string minimized_file_name(const std::string& script_name);

// Copies the data file with its atom section replaced by the final atom table.
// The file appears whole or not at all (replace_file_contents).
void write_minimized_data_file(const MolecularSystem& system);

}  // namespace kelbrix
