#pragma once

#include <vector>

#include "model/molecular_system.h"

namespace kelbrix {

// Copies x into the atom table and, while the pair term is on, refreshes the
// wrapped positions (wrapped into [lo, lo + L) when the box is periodic).
void update_positions(MolecularSystem& system, const RunSettings& settings,
                      const std::vector<double>& x);

}  // namespace kelbrix
