#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "neighbor/pair_selection.h"
#include "neighbor/position_arrays.h"

namespace kelbrix {

// Pairs of atoms grouped by their first atom: the pairs (a, b), a < b, of atom
// index a (0-based) are second[start[a]] .. second[start[a+1]-1] (atom ids,
// 1-based), in increasing b.
struct PairRuns {
  std::vector<std::int64_t> start;  // atoms + 1 entries
  std::vector<std::int32_t> second;

  std::size_t size() const { return second.size(); }
};

// Every pair of atoms whose separation (the minimum image along each axis when
// `periodic`) is within `radius`, up to rounding of a few ulps of the
// coordinates, box and radius: the caller must allow for pairs at the radius
// itself being found or not.  Atoms with a non-finite coordinate pair with
// nothing, and so do the atoms that `selection` leaves out of its search.
// Branch-free distance tests on a grid of cells of edge >= radius.
// Returns false, finding nothing, where the grid cannot bin the positions that
// precisely (coordinates very far from the box or the radius very small
// against them).
bool pairs_within(const PositionArrays& p, bool periodic, const std::array<double, 3>& box_length,
                  double radius, PairRuns& out, const PairSelection& selection = {});

}  // namespace kelbrix
