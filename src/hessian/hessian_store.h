#pragma once

#include <vector>

#include "hessian/compressed_rows.h"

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

// Where element Hessian blocks are summed.  Two stores implement it (the skyline
// store and the pattern store); both give bit-identical compressed rows.
class HessianStore {
 public:
  virtual ~HessianStore() = default;

  // Sets every stored value to 0.
  virtual void zero_values() = 0;

  // Adds the order x order block S (stored by columns: S(r, c) at block[(c-1)*order + (r-1)])
  // through the element's equation numbers: for r = 1..order, then c = 1..order,
  // S(r, c) goes to entry (L(c), L(r)) when L(c) <= L(r); numbers below 1 are skipped.
  virtual void assemble_block(const int* equations, int order, const double* block) = 0;

  // Writes the compressed rows of the upper triangle (diagonal always kept,
  // zeros and -0.0 dropped elsewhere, NaN kept).
  virtual void convert_to_compressed_rows(CompressedRows& rows) const = 0;
};

}  // namespace kelbrix
