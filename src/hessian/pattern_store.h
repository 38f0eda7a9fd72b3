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

  // Sizes the values for the pattern, all 0 (memory of an earlier allocation is reused).
  void allocate_values();
  void release_values();
  const std::vector<double>& values() const { return values_; }

  // Finds, once per pattern, the 3 x 3 block of every pair element of
  // `pair_equations` (6 equation numbers per element), so that a pair block
  // assembled through that very map needs no look-up.  The map must stay
  // unchanged until the next call (or clear_pair_map) while it is indexed.
  void index_pair_map(const std::vector<int>& pair_equations);
  void clear_pair_map();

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
  // A block given through the indexed pair map: true when it was added.
  bool assemble_indexed_pair(const int* equations, const double* block);
  void add_pair_block(int a, int b, std::int64_t offset, const double* block);

  AtomAdjacency adjacency_;
  std::vector<std::int64_t> row_start_;  // n + 1
  std::vector<double> values_;
  bool values_zero_ = false;  // nothing added since the values were last set to 0

  // The indexed pair map: its elements and, per element, the index of its
  // second atom among the partners of its first (-1: not a plain pair).
  const int* pair_map_ = nullptr;
  std::size_t pair_map_elements_ = 0;
  std::vector<std::int32_t> pair_partner_index_;
  std::vector<std::int32_t> partner_slot_;  // per atom, scratch of index_pair_map
};

}  // namespace kelbrix
