#pragma once

#include <optional>
#include <string>
#include <vector>

#include "decomposition/local_system.h"
#include "distributed/process_group.h"
#include "model/molecular_system.h"

namespace kelbrix {

// What the evaluation on many processes does not cover yet, in one line
// (the embedded-atom styles, whose density needs a second exchange; the
// long-range sums; and the parts of the pair energy that are sums over all
// atoms rather than over pairs), or nullopt.
std::optional<std::string> undistributed_feature(const RunSettings& settings);

// Energy, its breakdown and the gradient of the own atoms, from every
// process's local system: the same on every process (sums in rank order),
// the gradient of own row r in entries 3 (r - 1) .. 3 (r - 1) + 2.
struct DistributedEvaluation {
  double energy = 0.0;
  EnergyBreakdown breakdown;
  std::vector<double> gradient;  // 3 per own atom
};

// Each process evaluates its local system with the force field, sends the
// gradient pieces of its ghost rows to their owners and adds the pieces it
// receives to its own atoms, its own first, then the senders' in rank order,
// each in its row order.  All processes call it.
DistributedEvaluation evaluate_energy_gradient(const ProcessGroup& group, const LocalSystem& local,
                                               const RunSettings& settings);

// The same from a local evaluation already made (energy, breakdown and the
// gradient of every local row): the ghost rows' pieces go to their owners and
// the sums are made as above.  All processes call it.
DistributedEvaluation share_local_evaluation(const ProcessGroup& group, const LocalSystem& local, double energy,
                                             const EnergyBreakdown& part, const std::vector<double>& gradient);

// The own rows' 3 values each, every row's after its atom id: the blocks the
// processes gather.
std::vector<double> own_entries_with_ids(const LocalSystem& local, const std::vector<double>& own_values);
// The whole vector (3 per atom, id order) from gathered blocks of every
// process's own_entries_with_ids.
std::vector<double> whole_by_id(const std::vector<double>& entries_with_ids, int atom_count);

// The gradient of the whole system on rank 0, 3 entries per atom in id
// order (empty on the others), for comparisons.
std::vector<double> gather_gradient(const ProcessGroup& group, const LocalSystem& local,
                                    const std::vector<double>& own_gradient, int atom_count);

}  // namespace kelbrix
