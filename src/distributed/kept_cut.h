#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "decomposition/local_system.h"
#include "distributed/ghost_exchange.h"
#include "distributed/process_group.h"
#include "model/molecular_system.h"

namespace kelbrix {

// The pair skin of a kept cut, as a fraction of the pair cut-off (1.0 length
// unit at the water decks' 8.0): the ghosts reach out to cut-off + skin.
inline constexpr double kCutSkinFraction = 0.125;

// The cut of the last evaluation point, kept for the next points while it
// holds.  At the same positions (the minimizer evaluates a trial point and,
// once it takes the step, the gradient and Hessian there) it is used as it
// is, to the bit the cut that would be made anew.  While no atom has moved
// more than half the skin since the cut, its copies still hold every pair
// partner and every bonded partner (the elements keep their owners): the
// positions are taken anew and the pair list made again from the same
// copies.  Where the pairs come from the cell list of the box and only a
// few atoms have moved farther (each still in its owner's sub-box), every
// process holds those few too and the cut is renewed the same way: each
// pair partner of an own atom is then held.  Otherwise the system is cut
// anew.
class KeptCut {
 public:
  // The cut of `whole` at its positions (wrapped as update_positions leaves
  // them).  Collective: all processes call it with the same `whole`; each
  // compares the atoms it owns in the kept cut, and they agree.
  const DistributedSystem& at(const ProcessGroup& group, const MolecularSystem& whole, const RunSettings& settings);

  std::int64_t cuts_made() const { return made_; }
  std::int64_t cuts_kept() const { return kept_; }        // at the same positions
  std::int64_t cuts_renewed() const { return renewed_; }  // within the skin, or with a few atoms beyond

 private:
  // What a cut is made for besides the positions.
  struct Shape {
    int atoms = 0, bonds = 0;
    std::array<double, 3> box_lo{}, box_length{};
    bool operator==(const Shape&) const = default;
  };
  // What this process finds of its own atoms; the group takes the largest.
  enum class Finding { same_positions = 0, within_skin = 1, few_beyond_skin = 2, cut_anew = 3 };

  // Fills far_ with the own atoms beyond half the skin where few_beyond_skin.
  Finding find(const ProcessGroup& group, const MolecularSystem& whole, const RunSettings& settings,
               const Shape& shape);
  // Whether every process holds the atoms of far_ (all of them, agreed on).
  bool hold_far_atoms(const ProcessGroup& group, const MolecularSystem& whole);
  static double skin_of(const MolecularSystem& whole, const RunSettings& settings);

  std::optional<DistributedSystem> cut_;
  Shape shape_;
  // Of the bonds alone: made at the first cut of a shape.
  std::optional<CutTopology> topology_;
  double skin_ = 0.0;
  std::vector<double> own_at_cut_;  // wrapped x, y, z of each own atom when cut
  std::vector<std::int32_t> far_;   // own atoms beyond half the skin since the cut
  std::int64_t made_ = 0;
  std::int64_t kept_ = 0;
  std::int64_t renewed_ = 0;
};

}  // namespace kelbrix
