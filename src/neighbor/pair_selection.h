#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/molecular_system.h"
#include "neighbor/coincidence_probe.h"
#include "neighbor/position_arrays.h"

namespace kelbrix {

// Which pairs a neighbor-list build lists.
enum class ListedPairs {
  // Every pair within the cut-off that the bonds do not exclude.
  all,
  // Less the pairs of atom types whose pair coefficients are both zero: they
  // add exactly nothing to energy, gradient and Hessian, so leaving them out
  // changes no result.  Such a pair is still listed where its atoms (nearly)
  // coincide, so that 0/0 still shows as NaN.  The list is the one of `all`
  // with those pairs taken out, in the same order.
  interacting,
};

// The atom groups of a build that lists the interacting pairs: an atom's group
// is its type when that type interacts with some type, else 0 (a silent atom,
// such as a hydrogen without Lennard-Jones).  Silent atoms are left out of the
// search when no two atoms coincide; pairs of groups without interaction are
// dropped unless their atoms coincide.
class PairSelection {
 public:
  // Every pair.
  PairSelection() = default;
  // Types from `wrapped_atoms` (the table the pair term reads) and the pair
  // coefficients of the system; every pair with `ListedPairs::all`, with more
  // types than the evaluation tabulates, or when every type pair interacts.
  PairSelection(const MolecularSystem& system, const RunSettings& settings, ListedPairs listed);
  // Every pair whose first atom (the smaller index) i has may_be_first[i]
  // set: the search of a process over the atoms it holds lists the pairs of
  // its own atoms.  Needs no prepare().
  static PairSelection first_atoms(const std::vector<std::uint8_t>& may_be_first);

  // Readies the selection for a search at positions p: the separation below
  // which a pair without interaction is still listed (far above the rounding
  // in which a search and the pair term differ), and whether the silent atoms
  // may be left out, which holds when no two atoms lie that close.
  // `workspace` keeps its memory between builds.
  void prepare(const PositionArrays& p, bool periodic, const std::array<double, 3>& box_lo,
               const std::array<double, 3>& box_length, CoincidenceWorkspace& workspace);

  // Whether atom i (0-based) takes part in the search.
  bool searched(std::size_t i) const { return group_.empty() || !leave_out_silent_ || group_[i] != 0; }
  // Whether the search must check the groups of its pairs (some group pair
  // among the searched atoms has no interaction).
  bool checks_pairs() const { return checks_pairs_; }
  // Whether a pair of atoms i, j at squared separation r2 is listed (the
  // cut-off test aside).
  bool keeps(std::size_t i, std::size_t j, double r2) const {
    return group_.empty() || interacts_[group_[i] * stride_ + group_[j]] != 0 || r2 <= coincident_r2_;
  }

  // Whether the last prepare() left the silent atoms out of the search.
  bool leaves_out_silent() const { return leave_out_silent_; }

  // Same groups and interactions (whatever the preparation).
  bool operator==(const PairSelection& other) const {
    return group_ == other.group_ && interacts_ == other.interacts_;
  }

 private:
  std::vector<std::uint8_t> group_;      // per atom; empty: every pair
  std::vector<std::uint8_t> interacts_;  // stride_ x stride_, row and column 0 for silent atoms
  std::size_t stride_ = 0;
  bool leave_out_silent_ = false;
  bool checks_pairs_ = false;
  double coincident_r2_ = 0.0;
};

}  // namespace kelbrix
