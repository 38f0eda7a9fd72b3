#pragma once

#include "model/molecular_system.h"

namespace kelbrix {

// The script's pair_coeff lines must give one line per type pair of the
// atom_type_count types, in the packed order (1,1), (1,2), ..., (1,n), (2,2), ...,
// (n,n); the two type numbers of a line may stand in either order.  Throws
// InputError naming the script line otherwise.
void check_script_pair_coeffs(const MolecularSystem& system);

}  // namespace kelbrix
