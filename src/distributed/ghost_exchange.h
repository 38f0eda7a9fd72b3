#pragma once

#include <vector>

#include "decomposition/bonded_ownership.h"
#include "decomposition/local_system.h"
#include "decomposition/process_grid.h"
#include "distributed/process_group.h"
#include "model/molecular_system.h"

namespace kelbrix {

// What every cut of a run takes from the whole system's topology, which a
// minimization leaves as it is: its bonded elements, and the pairs the bonds
// exclude or weight.
struct CutTopology {
  std::vector<BondedElement> elements;
  BondedPairRules pair_rules;
};
CutTopology cut_topology(const MolecularSystem& whole, const RunSettings& settings);

// What one process evaluates of a system cut among the group, with the grid
// it was cut on.
struct DistributedSystem {
  ProcessGrid grid;
  LocalSystem local;
};

// Cuts `whole` among the processes of `group` (all call it): each keeps the
// atoms whose wrapped position lies in its sub-box, sends the ghost copies of
// them that the others need (pair radius the cut-off, bonded partners out to
// their partner reach: ghost_radii), and makes its local system from its own
// atoms and the copies received, in the order of the senders' ranks.
//
// Known limit: every process has read the whole data file, so the atom and
// term tables of `whole` (O(N) per process) stand where a read on one process
// and a scatter of the atoms are to come.  The grid's extent along open axes
// and the bonded reach are therefore measured on the whole system by each
// process alike.  `whole` needs its wrapped positions (update_positions).
//
// `pair_skin` widens the pair radius of the ghosts: the cut then holds every
// pair partner while no atom has moved more than half of it (KeptCut).
// `topology`: what the cuts of a run take from the bonds alone, made once
// for the run (cut_topology), or here when null.  `pairs_expected` as for
// make_local_system.
DistributedSystem distribute(const ProcessGroup& group, const MolecularSystem& whole, const RunSettings& settings,
                             double pair_skin = 0.0, const CutTopology* topology = nullptr,
                             std::size_t pairs_expected = 0);

}  // namespace kelbrix
