#pragma once

#include <vector>

#include "model/molecular_system.h"

namespace kelbrix {

// Equation numbers of every element, in element atom order, three per atom:
// coordinate k (1 x, 2 y, 3 z) of atom a has equation number 3(a-1)+k (1-based).
struct EquationMaps {
  std::vector<int> pair_equations;      // 6 per NeighborList pair: first, second
  std::vector<int> bond_equations;      // 6 per bond: atom i, atom j
  std::vector<int> angle_equations;     // 9 per angle: atom i, atom k, vertex j
  std::vector<int> dihedral_equations;  // 12 per dihedral: i, j, k, l
  std::vector<int> improper_equations;  // 12 per improper: i, j, k, l
};

// Fills the bond, angle, dihedral and improper maps from the term tables:
// 3a-2, 3a-1, 3a for each atom a in element atom order (an angle's vertex
// last).  Throws std::out_of_range for an atom id outside 1 .. atom_count and
// std::length_error for a table with fewer rows or columns than needed.
void fill_bonded_maps(const MolecularSystem& system, EquationMaps& maps);

// Fills the pair map for NeighborList positions 1 .. pair_count; same checks.
void fill_pair_map(const MolecularSystem& system, EquationMaps& maps);

}  // namespace kelbrix
