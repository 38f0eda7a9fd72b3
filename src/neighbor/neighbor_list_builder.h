#pragma once

#include "model/molecular_system.h"

namespace kelbrix {

// Rebuilds system.neighbor_list from the current positions with the builder
// that the settings select: direct all-pairs for an open box, the cell list
// when the box is periodic and `use_cell_list` is 1 (and every axis holds at
// least three cells), else the minimum-image all-pairs builder.
void build_neighbor_list(MolecularSystem& system, const RunSettings& settings);

}  // namespace kelbrix
