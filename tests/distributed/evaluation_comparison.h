#pragma once

// The evaluation of a system cut among the processes against the evaluation
// of the whole system on one, for the tests under mpirun.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "distributed/distributed_evaluation.h"
#include "distributed/ghost_exchange.h"
#include "forcefield/evaluation.h"
#include "neighbor/neighbor_list_builder.h"

namespace kelbrix::testing {

// The same numbers on every process.
struct Comparison {
  double energy = 0.0;
  double reference = 0.0;           // of the whole system on one process
  double energy_deviation = 0.0;    // |energy - reference| / |reference|
  double breakdown_deviation = 0.0;  // largest component difference / the reference's magnitude
  double gradient_deviation = 0.0;  // largest entry difference / largest reference entry
  double own_atoms_min = 0.0, own_atoms_max = 0.0;
  double ghost_rows = 0.0, ghost_copies = 0.0, pairs = 0.0;  // over all processes
};

inline double component_deviation(const EnergyBreakdown& a, const EnergyBreakdown& b) {
  const double d[] = {a.EBonds - b.EBonds, a.EAngles - b.EAngles, a.EDihedr - b.EDihedr, a.EImprop - b.EImprop,
                      a.EPairs - b.EPairs};
  double largest = 0.0;
  for (const double x : d) largest = std::max(largest, std::abs(x));
  return b.magnitude > 0.0 ? largest / b.magnitude : largest;
}

inline double gradient_deviation(const std::vector<double>& g, const std::vector<double>& reference) {
  if (g.size() != reference.size()) return std::numeric_limits<double>::infinity();
  double largest = 0.0, deviation = 0.0;
  for (std::size_t k = 0; k < g.size(); ++k) {
    largest = std::max(largest, std::abs(reference[k]));
    deviation = std::max(deviation, std::abs(g[k] - reference[k]));
    if (std::isnan(g[k]) != std::isnan(reference[k])) return std::numeric_limits<double>::infinity();
  }
  return largest > 0.0 ? deviation / largest : deviation;
}

// `whole` with its wrapped positions; its neighbor list is rebuilt for the
// reference, which rank 0 computes.
inline Comparison compare_with_whole(const ProcessGroup& group, MolecularSystem& whole, const RunSettings& settings) {
  const DistributedSystem d = distribute(group, whole, settings);
  const DistributedEvaluation e = evaluate_energy_gradient(group, d.local, settings);
  const std::vector<double> gradient = gather_gradient(group, d.local, e.gradient, whole.atom_count);
  Comparison c;
  c.energy = e.energy;
  const double own = static_cast<double>(d.local.owned);
  c.own_atoms_min = -group.max(-own);
  c.own_atoms_max = group.max(own);
  const double counts[] = {static_cast<double>(d.local.id.size() - d.local.owned),
                           static_cast<double>(d.local.ghost_copies),
                           static_cast<double>(d.local.system.neighbor_list.pair_count)};
  const std::vector<double> totals = group.ordered_sum(counts);
  c.ghost_rows = totals[0];
  c.ghost_copies = totals[1];
  c.pairs = totals[2];
  double found[] = {0.0, 0.0, 0.0, 0.0};
  if (group.reports()) {
    if (settings.pair_enabled) build_neighbor_list(whole, settings);
    EnergyBreakdown breakdown;
    std::vector<double> reference;
    const double energy = evaluate_energy_gradient(whole, settings, breakdown, reference);
    found[0] = energy;
    found[1] = energy != 0.0 ? std::abs(e.energy - energy) / std::abs(energy) : std::abs(e.energy);
    found[2] = component_deviation(e.breakdown, breakdown);
    found[3] = gradient_deviation(gradient, reference);
  }
  const std::vector<double> shared = group.ordered_sum(found);  // rank 0's numbers, on every process
  c.reference = shared[0];
  c.energy_deviation = shared[1];
  c.breakdown_deviation = shared[2];
  c.gradient_deviation = shared[3];
  return c;
}

}  // namespace kelbrix::testing
