#pragma once

#include "hessian/hessian_store.h"
#include "model/molecular_system.h"

namespace kelbrix {

// Fills the bond, angle, dihedral and improper maps from the term tables:
// 3a-2, 3a-1, 3a for each atom a in element atom order (an angle's vertex
// last).  Throws std::out_of_range for an atom id outside 1 .. atom_count and
// std::length_error for a table with fewer rows or columns than needed.
void fill_bonded_maps(const MolecularSystem& system, EquationMaps& maps);

// Fills the pair map for NeighborList positions 1 .. pair_count; same checks.
void fill_pair_map(const MolecularSystem& system, EquationMaps& maps);

}  // namespace kelbrix
