#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/molecular_system.h"
#include "neighbor/pairs_within.h"
#include "neighbor/position_arrays.h"

namespace kelbrix {

// The pairs (a, b), a < b, that are not excluded and lie within cutoff + skin
// (minimum image in a periodic box) at the positions of the last search, by
// slot (nearby atoms have nearby slots).  They hold every pair that the
// cut-off test can pass while the atoms stay close enough to those positions
// (covers()).
class CandidateSuperset {
 public:
  // Searches afresh at positions `p`; the bonds give the exclusions
  // (std::out_of_range for a bond naming an atom outside the ids).  Returns
  // false, holding nothing, where the search cannot serve these positions.
  // Atoms that `selection` leaves out of its search take no part.
  bool search(const PositionArrays& p, bool periodic, const std::array<double, 3>& box_length,
              double cutoff, double skin, const Table& bonds, int bond_count,
              const PairSelection& selection);

  // True when every pair within the cut-off at `p` is held: the two largest
  // displacements from the searched positions sum to at most the skin, less a
  // margin for rounding (displacements taken as minimum images in a periodic box).
  bool covers(const PositionArrays& p) const;

  // The sum of the two largest displacements from q to p (minimum images when
  // `periodic`), or NaN when a coordinate is not a number or the counts differ.
  static double largest_moves(const PositionArrays& p, const PositionArrays& q, bool periodic,
                              const std::array<double, 3>& box_length);

  const SlotPairs& pairs() const { return pairs_; }
  std::size_t size() const { return pairs_.size(); }

  void clear();

 private:
  PositionArrays searched_;
  bool periodic_ = false;
  std::array<double, 3> box_length_{};
  double allowance_ = -1.0;
  SlotPairs pairs_;
};

}  // namespace kelbrix
