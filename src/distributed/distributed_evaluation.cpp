/*
 * Evaluates a process's local system and combines the results over the group. Each process
 * computes the terms assigned to it, which also leave gradient on its ghost rows; those pieces go
 * to the atoms' owners and are added there, while the energies are summed over the group. Own
 * gradients can then be gathered into one array in whole-system atom order. Messages carry four
 * doubles per atom, its id and three components, because row numbers differ between processes.
 */
#include "distributed/distributed_evaluation.h"

#include <stdexcept>

#include "forcefield/evaluation.h"

namespace kelbrix {

std::optional<std::string> undistributed_feature(const RunSettings& settings) {
  const std::string refused = " is not yet distributed: run it on one process";
  if (embedded_atom(settings)) return "pair_style " + settings.pair_style_name + " (embedded atom)" + refused;
  if (settings.kspace.style != KspaceStyle::none) return "kspace_style" + refused;
  // With pairs disabled the style's Coulomb law and tail no longer matter, but the embedded-atom
  // and kspace checks above still apply.
  if (!settings.pair_enabled) return std::nullopt;
  if (settings.pair_style.coulomb == CoulombLaw::long_range) return "pair_style " + settings.pair_style_name + refused;
  if (settings.pair_style.coulomb == CoulombLaw::dsf) {
    return "pair_style " + settings.pair_style_name + " (its self energy of the charges)" + refused;
  }
  if (settings.pair_style.tail) return "pair_modify tail yes" + refused;
  return std::nullopt;
}

namespace {

// The own row (1-based) of the atom a gradient piece is for.
std::size_t piece_row(const LocalSystem& local, double id) {
  const std::size_t row = own_row_of(local, id);
  if (row == 0) throw std::logic_error("a gradient piece for an atom of another owner");
  return row;
}

// The ghost rows' pieces as (id, gx, gy, gz), to each owner.
std::vector<std::vector<double>> ghost_pieces(const ProcessGroup& group, const LocalSystem& local,
                                              const std::vector<double>& gradient) {
  // One list per rank, left empty where that rank owns none of the ghosts held here.
  std::vector<std::vector<double>> outgoing(static_cast<std::size_t>(group.size()));
  for (std::size_t r = local.owned; r < local.id.size(); ++r) {
    std::vector<double>& out = outgoing[static_cast<std::size_t>(local.owner[r])];
    // A 32-bit id is exact in a double, so it survives the trip unchanged.
    out.push_back(local.id[r]);
    out.insert(out.end(), gradient.begin() + static_cast<std::ptrdiff_t>(3 * r),
               gradient.begin() + static_cast<std::ptrdiff_t>(3 * r + 3));
  }
  return outgoing;
}

}  // namespace

DistributedEvaluation evaluate_energy_gradient(const ProcessGroup& group, const LocalSystem& local,
                                               const RunSettings& settings) {
  EnergyBreakdown part;
  std::vector<double> gradient;
  const double energy = evaluate_energy_gradient(local.system, settings, part, gradient);
  return share_local_evaluation(group, local, energy, part, gradient);
}

DistributedEvaluation share_local_evaluation(const ProcessGroup& group, const LocalSystem& local, double energy,
                                             const EnergyBreakdown& part, const std::vector<double>& gradient) {
  const std::vector<std::vector<double>> received = group.exchange(ghost_pieces(group, local, gradient));
  DistributedEvaluation result;
  // Ghost rows are dropped from the result here; their contributions reach it only through the
  // owners' sums.
  result.gradient.assign(gradient.begin(), gradient.begin() + static_cast<std::ptrdiff_t>(3 * local.owned));
  for (const std::vector<double>& pieces : received) {
    for (std::size_t k = 0; k + 4 <= pieces.size(); k += 4) {
      // The row is 1-based: row 3 starts at element 6. Several processes may send a piece for the
      // same atom, hence the addition.
      double* g = &result.gradient[3 * (piece_row(local, pieces[k]) - 1)];
      for (std::size_t c = 0; c < 3; ++c) g[c] += pieces[k + 1 + c];
    }
  }
  // The order here must match the indices read back below: the total first, then the six breakdown
  // values.
  const double partials[] = {energy, part.EBonds, part.EAngles, part.EDihedr, part.EImprop, part.EPairs,
                             part.magnitude};
  const std::vector<double> sums = group.ordered_sum(partials);
  result.energy = sums[0];
  result.breakdown = {sums[1], sums[2], sums[3], sums[4], sums[5], sums[6]};
  return result;
}

std::vector<double> own_entries_with_ids(const LocalSystem& local, const std::vector<double>& own_values) {
  std::vector<double> own;
  own.reserve(4 * local.owned);
  for (std::size_t r = 0; r < local.owned; ++r) {
    own.push_back(local.id[r]);
    own.insert(own.end(), own_values.begin() + static_cast<std::ptrdiff_t>(3 * r),
               own_values.begin() + static_cast<std::ptrdiff_t>(3 * r + 3));
  }
  return own;
}

std::vector<double> whole_by_id(const std::vector<double>& entries_with_ids, int atom_count) {
  std::vector<double> whole(3 * static_cast<std::size_t>(atom_count), 0.0);
  for (std::size_t k = 0; k + 4 <= entries_with_ids.size(); k += 4) {
    // Ids start at 1, so id 5 fills elements 12 to 14. Atoms without an entry keep zeros, and a
    // repeated id overwrites rather than adds.
    const std::size_t first = 3 * (static_cast<std::size_t>(entries_with_ids[k]) - 1);
    for (std::size_t c = 0; c < 3; ++c) whole[first + c] = entries_with_ids[k + 1 + c];
  }
  return whole;
}

std::vector<double> gather_gradient(const ProcessGroup& group, const LocalSystem& local,
                                    const std::vector<double>& own_gradient, int atom_count) {
  // The gather comes before the test so that every process calling this takes part in it; those
  // that do not report then return an empty vector.
  const std::vector<double> all = group.gather_to_first(own_entries_with_ids(local, own_gradient));
  if (!group.reports()) return {};
  return whole_by_id(all, atom_count);
}

}  // namespace kelbrix
