#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/molecular_system.h"
#include "neighbor/cell_grid.h"
#include "neighbor/pair_search.h"
#include "neighbor/pair_selection.h"
#include "neighbor/pairs_within.h"
#include "neighbor/position_arrays.h"

namespace kelbrix {

// Turns candidate pairs into the NeighborList of search `kind`: the candidates
// that pass its cut-off test at the current positions, with its image shifts,
// computed with the same operations in the same order, listed in its order.
// The all-pairs searches list by (a, b), the order of each atom's candidates.
// The cell list lists a pair (a, b), a < b, once, from the cell of a: home
// cells in visit order, then the stencil offset of the cell of b (x
// outermost, z innermost), then a and b in increasing id; pairs in cells that
// are not adjacent are never visited.  Pairs that `selection` drops are left
// out.  Works in the candidates' slot order, so that the positions a test
// reads lie close together in memory; keeps its working arrays between calls.
class CandidateFilter {
 public:
  void filter(PairSearch kind, const PositionArrays& p, const std::array<double, 3>& box_lo,
              const std::array<double, 3>& box_length, double cutoff, const SlotPairs& candidates,
              const PairSelection& selection, NeighborList& out);

 private:
  void gather(const PositionArrays& p, const SlotPairs& candidates);
  void filter_in_id_order(PairSearch kind, const std::array<double, 3>& box_length, double cutoff,
                          const SlotPairs& candidates, const PairSelection& selection,
                          NeighborList& out);
  void filter_in_cell_order(const std::array<double, 3>& box_lo,
                            const std::array<double, 3>& box_length, double cutoff,
                            const SlotPairs& candidates, const PairSelection& selection,
                            NeighborList& out);

  template <typename Placement>
  void list_in_cell_order(const std::array<double, 3>& box_length, double cutoff,
                          const SlotPairs& candidates, const Placement& placement,
                          const PairSelection& selection, NeighborList& out);

  struct PassingPair {
    std::int32_t first;   // slot
    std::int32_t second;  // slot
    std::int8_t shift[3];
    std::int8_t offset;  // stencil offset 0 .. 26, 27 when not adjacent
  };

  PositionArrays q_;  // positions by slot
  std::vector<std::int64_t> key_of_atom_;
  std::vector<std::array<std::int32_t, 3>> cell_of_slot_;
  CellMembers cells_;
  std::vector<PassingPair> passing_;  // one home cell's pairs
};

}  // namespace kelbrix
