#pragma once

#include "model/molecular_system.h"

namespace kelbrix {

// Reads system.data_file_name in two passes into the counts, the box, the
// coefficient tables, the atom tables and the topology tables.  Throws
// InputError naming the file, the line and the cause on bad input.
void read_data_file(MolecularSystem& system, const RunSettings& settings);

}  // namespace kelbrix
