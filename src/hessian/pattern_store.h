#pragma once

#include <vector>

#include "hessian/atom_adjacency.h"
#include "hessian/hessian_store.h"

namespace kelbrix {

// The compressed-row pattern of the coupled coordinate pairs, upper triangle.
// Row 3a + k (atom a, coordinate k, 0-based) holds its own atom's columns
// 3a + k .. 3a + 2, then three columns for each atom b > a coupled with a, in
// increasing b.  Memory is linear in that pattern; an element block finds its
// entries with one adjacency look-up per pair of distinct atoms.
class PatternStore final : public HessianStore {
 public:
  // Sets the couplings and lays out the rows; values are then to be allocated.
  void set_adjacency(AtomAdjacency adjacency);
  const AtomAdjacency& adjacency() const { return adjacency_; }

  // Number of entries of the pattern: 6 + 9 (partners) per atom.
  std::int64_t entry_count() const { return row_start_.empty() ? 0 : row_start_.back(); }

  void allocate_values();
  void release_values();
  const std::vector<double>& values() const { return values_; }

  void zero_values() override;
  // Throws std::logic_error for a block that couples atoms outside the pattern
  // or names an equation above n.
  void assemble_block(const int* equations, int order, const double* block) override;
  void convert_to_compressed_rows(CompressedRows& rows) const override;

 private:
  // The usual element: whole atoms (3a+1, 3a+2, 3a+3), no atom twice.  Returns
  // false, adding nothing, for any other block.
  bool assemble_distinct_atoms(const int* equations, int order, const double* block);
  // Position of entry (row, column), 0-based, row <= column.
  std::int64_t position(int row, int column) const;

  AtomAdjacency adjacency_;
  std::vector<std::int64_t> row_start_;  // n + 1
  std::vector<double> values_;
};

}  // namespace kelbrix
