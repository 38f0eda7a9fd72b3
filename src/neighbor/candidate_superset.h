#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/molecular_system.h"
#include "neighbor/pair_search.h"
#include "neighbor/position_arrays.h"

namespace kelbrix {

// The pairs (a, b), a < b, that are not excluded and lie within cutoff + skin
// (minimum image in a periodic box) at the positions of the last search, in
// increasing (a, b).  They cover every pair that the cut-off test can pass
// while the atoms stay close enough to those positions (see covers()).
class CandidateSuperset {
 public:
  // Searches afresh at positions `p`.  `bonds` and `bond_count` give the
  // exclusions (std::out_of_range for a bond naming an atom outside the ids).
  void search(const PositionArrays& p, PairSearch kind, const std::array<double, 3>& box_length,
              double cutoff, double skin, const Table& bonds, int bond_count);

  // True when every pair within the cut-off at `p` is held: the two largest
  // displacements from the searched positions sum to at most the skin, less a
  // margin for rounding (displacements taken as minimum images in a periodic box).
  bool covers(const PositionArrays& p) const;

  std::size_t size() const { return first_.size(); }
  // Atom ids (1-based) of pair k.
  const std::vector<std::int32_t>& first() const { return first_; }
  const std::vector<std::int32_t>& second() const { return second_; }
  // The pairs whose first atom has index a (0-based): run_start[a] .. run_start[a+1]-1.
  const std::vector<std::int64_t>& run_start() const { return run_start_; }

  void clear();

 private:
  PositionArrays searched_;
  bool periodic_ = false;
  std::array<double, 3> box_length_{};
  double allowance_ = -1.0;
  std::vector<std::int32_t> first_;
  std::vector<std::int32_t> second_;
  std::vector<std::int64_t> run_start_;
};

}  // namespace kelbrix
