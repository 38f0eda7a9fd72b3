#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "distributed/ghost_exchange.h"
#include "distributed/process_group.h"
#include "model/molecular_system.h"

namespace kelbrix {

// The cut of the last evaluation point, kept for the next point while no
// atom has moved: the minimizer evaluates a trial point and, once it takes
// the step, the gradient and Hessian at the same positions.  A cut depends
// on nothing else of the run but its positions, so a kept cut is the cut
// that would be made anew, to the bit.
class KeptCut {
 public:
  // The cut of `whole` at its positions (wrapped as update_positions leaves
  // them).  Collective: all processes call it with the same `whole`; each
  // compares the atoms it owns in the kept cut, and they agree.
  const DistributedSystem& at(const ProcessGroup& group, const MolecularSystem& whole, const RunSettings& settings);

  std::int64_t cuts_made() const { return made_; }
  std::int64_t cuts_kept() const { return kept_; }

 private:
  // What a cut is made for besides the positions.
  struct Shape {
    int atoms = 0;
    std::array<double, 3> box_lo{}, box_length{};
    bool operator==(const Shape&) const = default;
  };

  bool same_own_positions(const MolecularSystem& whole) const;

  std::optional<DistributedSystem> cut_;
  Shape shape_;
  std::int64_t made_ = 0;
  std::int64_t kept_ = 0;
};

}  // namespace kelbrix
