#pragma once

#include <cstdint>
#include <memory>

#include "model/molecular_system.h"
#include "neighbor/pair_selection.h"

namespace kelbrix {

// Rebuilds system.neighbor_list from the current positions with the builder
// that the settings select: direct all-pairs for an open box, the cell list
// when the box is periodic and `use_cell_list` is set (by choose_cell_list),
// else the minimum-image all-pairs builder.  `listed` chooses whether pairs
// without interaction are listed (see ListedPairs).  A single build, whose
// search runs on the calling thread; NeighborListBuilder shares its searches
// among the thread team.
void build_neighbor_list(MolecularSystem& system, const RunSettings& settings,
                         ListedPairs listed = ListedPairs::all);

// Builds exactly the list of build_neighbor_list (same pairs, order, shifts and
// distance arithmetic).  A build at bit for bit the positions and settings of
// the build before keeps that build's list (rebuilt only if it was changed in
// between).  With a skin, a full search also keeps every non-excluded pair
// within cutoff + skin of the positions it read (the snapshot).  While the two
// largest displacements since then (minimum images in a periodic box, so that
// a wrap across a face is no move) sum to less than the skin, every pair
// within the cut-off is among the kept ones, and a build only re-tests those
// with the arithmetic of the plain build and, for the cell list, sorts the
// passing ones into the cell list's visit order for the atoms' current
// cells.  A change of box, cut-off, settings, atom count or bonds, or a move
// too large, means a new full search.  A large search is shared among the
// thread team (parallel/thread_team.h), its list the same for every number of
// threads; the builder keeps the memory of the members' parts.
class NeighborListBuilder {
 public:
  // Skin as a fraction of the cut-off; 0 keeps no candidates and every build
  // runs the full search, which measured faster than re-testing candidates
  // kept within 1.15 cut-offs (bench/neighbor_build_bench, builds over small
  // steps: 1.9 against 2.4 ms for a water-like liquid of 9,000 atoms, 50
  // against 83 ms for a Lennard-Jones liquid of 100,000 atoms) and keeps no
  // memory for them.
  static constexpr double kDefaultSkinFraction = 0.0;
  // The skin at which kept candidates served best when searches were slow.
  static constexpr double kKeptSkinFraction = 0.15;

  struct Counts {
    std::int64_t searches = 0;   // builds that ran a full search
    std::int64_t reuses = 0;     // builds served by the kept pairs
    std::int64_t repeats = 0;    // builds at the positions of the build before: its list
  };

  explicit NeighborListBuilder(double skin_fraction = kDefaultSkinFraction,
                               ListedPairs listed = ListedPairs::all);
  ~NeighborListBuilder();
  NeighborListBuilder(NeighborListBuilder&&) noexcept;
  NeighborListBuilder& operator=(NeighborListBuilder&&) noexcept;

  // Overwrites system.neighbor_list, as build_neighbor_list with the builder's
  // ListedPairs does.
  void build(MolecularSystem& system, const RunSettings& settings);
  // Drops the kept pairs; the next build runs a full search.
  void forget();
  const Counts& counts() const;

 private:
  class State;
  std::unique_ptr<State> state_;
};

}  // namespace kelbrix
