// The local systems of a system cut among 1 to 6 processes, built from what
// each process holds (the test standing in for the messages), evaluated
// one by one: their energies add up to the whole system's and their
// gradients, each ghost row's added to its owner's, to its gradient.
#include "decomposition/local_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "decomposition/decomposed_system.h"
#include "forcefield/evaluation.h"
#include "forcefield/test_system.h"
#include "neighbor/neighbor_list_builder.h"

namespace kelbrix::testing {
namespace {

// Builds one record for each entry of the rank's atom list, in the list's order, from the whole
// system's tables.
std::vector<AtomRecord> held_atoms(const MolecularSystem& system, const Decomposed& d, int rank) {
  std::vector<AtomRecord> held;
  for (const LocalAtom& atom : d.local[static_cast<std::size_t>(rank)].atoms) {
    AtomRecord a;
    // row_data takes the atom id as it is, counted from 1, while d.home below is a plain vector
    // and needs id - 1.
    std::copy(system.atoms.row_data(atom.id), system.atoms.row_data(atom.id) + atom_column::count, a.row.begin());
    std::copy(system.wrapped_atoms.row_data(atom.id), system.wrapped_atoms.row_data(atom.id) + atom_column::count,
              a.wrapped.begin());
    // The shift belongs to this entry of the list, but the owner is looked up by atom id, so
    // entries of one atom with different shifts name the same owner.
    a.shift = atom.shift;
    a.owner = d.home[static_cast<std::size_t>(atom.id - 1)].rank;
    held.push_back(a);
  }
  return held;
}

struct Case {
  const char* name;
  bool periodic;
  // Sets special_bonds 0 0 0.5 in place of the exclusions that the other cases keep.
  bool weighted;
};

class LocalSystems : public ::testing::TestWithParam<Case> {};

TEST_P(LocalSystems, AddUpToTheWholeSystem) {
  TestSystem t = mixed_system(DihedralStyle::harmonic, GetParam().periodic);
  if (GetParam().weighted) t.settings.special = {{0.0, 0.0, 0.5}, {0.0, 0.0, 0.5}, false};
  // The list is built from the settings, so the weights have to be in place before this call.
  build_neighbor_list(t.system, t.settings);
  EnergyBreakdown whole_breakdown;
  std::vector<double> whole_gradient;
  const double whole = evaluate_energy_gradient(t.system, t.settings, whole_breakdown, whole_gradient);
  const std::vector<BondedElement> elements = bonded_elements(t.system);
  const std::vector<double> reach = partner_reach(t.system, t.settings, elements);
  // The largest entry scales the gradient tolerance: an entry near zero can be the remainder of
  // large cancelling terms, and a tolerance relative to itself would fail on rounding alone.
  double largest = 0.0;
  for (const double g : whole_gradient) largest = std::max(largest, std::abs(g));
  const BondedPairRules rules = bonded_pair_rules(t.system, t.settings);
  for (int processes = 1; processes <= 6; ++processes) {
    const Decomposed d = decompose(t.system, t.settings, processes, t.settings.pair_cutoff, reach);
    double energy = 0.0;
    // Bonded elements are counted as well as summed: one evaluated by two processes, or by none,
    // shows here even if its energy is too small to show in the total.
    std::int64_t elements_evaluated = 0;
    std::vector<double> gradient(whole_gradient.size(), 0.0);
    for (int rank = 0; rank < processes; ++rank) {
      const LocalSystem local = make_local_system(t.system, t.settings, held_atoms(t.system, d, rank),
                                                  d.local[static_cast<std::size_t>(rank)].owned, elements, rules);
      EnergyBreakdown breakdown;
      std::vector<double> g;
      energy += evaluate_energy_gradient(local.system, t.settings, breakdown, g);
      elements_evaluated += local.system.bond_count + local.system.angle_count + local.system.dihedral_count +
                            local.system.improper_count;
      for (std::size_t r = 0; r < local.id.size(); ++r) {
        // Owned rows come first and no ghost row may belong to the rank itself. With one process
        // every owner is 0, so every row must be an owned one, in the periodic box too.
        EXPECT_EQ(local.owner[r] == rank, r < local.owned) << "row " << r;
        // Adds rather than assigns, because an atom's owned row and its ghost rows on other ranks
        // each carry part of its gradient. Atom 5's z component (c = 2) goes to entry 3 * 4 + 2 =
        // 14.
        for (std::size_t c = 0; c < 3; ++c) gradient[3 * static_cast<std::size_t>(local.id[r] - 1) + c] += g[3 * r + c];
      }
    }
    EXPECT_NEAR(energy, whole, 1e-12 * std::abs(whole)) << processes << " processes";
    EXPECT_EQ(elements_evaluated, static_cast<std::int64_t>(elements.size())) << processes << " processes";
    for (std::size_t k = 0; k < gradient.size(); ++k) {
      EXPECT_NEAR(gradient[k], whole_gradient[k], 1e-12 * largest) << "entry " << k << ", " << processes << " processes";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, LocalSystems,
                         ::testing::Values(Case{"Periodic", true, false}, Case{"PeriodicWeighted", true, true},
                                           Case{"Open", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelbrix::testing
