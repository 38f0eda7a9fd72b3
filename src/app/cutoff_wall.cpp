#include "app/cutoff_wall.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "forcefield/pair_term.h"
#include "neighbor/exclusion_table.h"
#include "neighbor/pair_arithmetic.h"
#include "neighbor/pair_search.h"
#include "neighbor/pairs_within.h"

namespace kelbrix {

namespace {

double energy_at(const PairCoefficients& c, double r) {
  const PairEnergyTerms terms(c, PairPowers(r));
  return terms.repulsion - terms.attraction;
}

bool jumps_at(const PairCoefficients& c, double cutoff) { return energy_at(c, cutoff) != 0.0; }

// The atoms of the types that take part in some pair with a jump, and their
// positions: only these are searched (the hydrogens of a water model are not).
struct Candidates {
  std::vector<int> atom_ids;
  PositionArrays positions;
};

Candidates candidate_atoms(const MolecularSystem& system, const Table& atoms,
                           const PairCoefficientTable& coefficients, double cutoff) {
  const int types = system.atom_type_count;
  std::vector<char> jumping(static_cast<std::size_t>(types) + 1, 0);
  for (int t = 1; t <= types; ++t) {
    for (int u = 1; u <= types && !jumping[static_cast<std::size_t>(t)]; ++u) {
      jumping[static_cast<std::size_t>(t)] = jumps_at(coefficients(t, u), cutoff);
    }
  }
  Candidates found;
  for (int a = 1; a <= system.atom_count; ++a) {
    const int type = truncate_to_index(atoms(a, atom_column::type));
    if (type < 1 || type > types || !jumping[static_cast<std::size_t>(type)]) continue;
    found.atom_ids.push_back(a);
    found.positions.x.push_back(atoms(a, atom_column::x));
    found.positions.y.push_back(atoms(a, atom_column::y));
    found.positions.z.push_back(atoms(a, atom_column::z));
  }
  return found;
}

double separation(const PositionArrays& p, std::size_t i, std::size_t j, const RunSettings& settings,
                  const std::array<double, 3>& box_length) {
  double d[3] = {p.x[i] - p.x[j], p.y[i] - p.y[j], p.z[i] - p.z[j]};
  if (settings.periodic) {
    for (int k = 0; k < 3; ++k) d[k] -= box_length[k] * rounded_image_shift(d[k], box_length[k]);
  }
  return std::sqrt(squared_length(d[0], d[1], d[2]));
}

}  // namespace

std::optional<PairAtCutoff> pair_at_cutoff(const MolecularSystem& system, const RunSettings& settings,
                                           double reach) {
  const double rc = settings.pair_cutoff;
  if (!settings.pair_enabled || !(reach >= 0.0) || !(rc > 0.0)) return std::nullopt;
  const Table& atoms = searched_atom_table(system, settings);
  const PairCoefficientTable coefficients(system, settings);
  const Candidates candidates = candidate_atoms(system, atoms, coefficients, rc);
  SlotPairs pairs;
  if (!pairs_within(candidates.positions, settings.periodic, system.box_length, rc + reach, pairs)) {
    return std::nullopt;
  }
  const ExclusionTable exclusions(system.bonds, system.bond_count, system.atom_count);
  std::optional<PairAtCutoff> nearest;
  double nearest_gap = reach;
  for (std::size_t slot = 0; slot + 1 < pairs.start.size(); ++slot) {
    const auto i = static_cast<std::size_t>(pairs.atom[slot]);
    for (auto k = pairs.start[slot]; k < pairs.start[slot + 1]; ++k) {
      const auto partner = static_cast<std::size_t>(pairs.partner[static_cast<std::size_t>(k)]);
      const auto j = static_cast<std::size_t>(pairs.atom[partner]);
      const int a = candidates.atom_ids[i];
      const int b = candidates.atom_ids[j];
      const double r = separation(candidates.positions, i, j, settings, system.box_length);
      const double gap = std::fabs(r - rc);
      if (!(gap <= nearest_gap) || exclusions.excluded(a, b)) continue;
      const auto type = [&](int atom) { return truncate_to_index(atoms(atom, atom_column::type)); };
      if (!jumps_at(coefficients(type(a), type(b)), rc)) continue;
      nearest = PairAtCutoff{a, b, r};
      nearest_gap = gap;
    }
  }
  return nearest;
}

std::string radius_stop_hint(const MolecularSystem& system, const RunSettings& settings,
                             const MinimizeProgress& progress) {
  // A step s changes a separation by at most |s_i - s_j| <= sqrt(2) ||s||, so
  // a pair farther than that from the cut-off cannot have been carried across
  // it by the last rejected step.  The window is that narrow on purpose: at the
  // small steps of a stalled run (a few 1e-7) it holds the wall pair, while in
  // liquids of 3,000 and 9,000 atoms the next pair sat 1.4e-4 and 5.1e-6 from
  // the cut-off.
  const double reach = std::sqrt(2.0) * progress.rejected_step_norm;
  const std::optional<PairAtCutoff> pair = pair_at_cutoff(system, settings, reach);
  if (!pair) return {};
  const double rc = settings.pair_cutoff;
  const double gap = std::fabs(pair->separation - rc);
  // Enough digits for the separation to show the gap.
  const int digits = gap > 0.0 ? static_cast<int>(std::ceil(std::log10(pair->separation / gap))) + 2 : 17;
  char text[320];
  std::snprintf(text, sizeof text,
                "kelbrix: hint: the trust-region radius collapsed at the pair cut-off: atoms %d and %d are "
                "%.2g %s it (separation %.*g, cut-off %.10g); the energy jumps where a pair crosses the "
                "cut-off, so no step across it is accepted (see \"Why a run stops\" in the README)",
                pair->first_atom, pair->second_atom, gap, pair->separation > rc ? "beyond" : "inside",
                digits < 6 ? 6 : (digits > 17 ? 17 : digits), pair->separation, rc);
  return text;
}

}  // namespace kelbrix
