// The skyline store and the pattern store receive the same element blocks
// through the same maps and must give bit-identical compressed rows.
#include <gtest/gtest.h>

#include "hessian/hessian_matrix.h"
#include "hessian_test_support.h"
#include "neighbor/neighbor_list_builder.h"

namespace kelbrix {
namespace {

using testing::assemble_all;
using testing::identical;
using testing::random_molecular_system;
using testing::system_with;
using testing::Topology;

TEST(StoreEquivalence, BothStoresGiveIdenticalCompressedRows) {
  struct Case {
    int atoms;
    double box;
    bool pairs;
  };
  for (const Case& c : {Case{200, 9.0, true}, Case{400, 10.0, true}, Case{120, 30.0, false}}) {
    auto system = random_molecular_system(c.atoms, c.box, 41u + static_cast<unsigned>(c.atoms));
    RunSettings settings;
    settings.pair_enabled = c.pairs;
    settings.pair_cutoff = 2.5;
    settings.periodic = true;
    settings.use_cell_list = true;
    HessianMatrix skyline(system), pattern(system);
    skyline.set_store_choice(StoreChoice::skyline);
    pattern.set_store_choice(StoreChoice::pattern);
    for (HessianMatrix* h : {&skyline, &pattern}) h->set_up_bonded_pattern(system);
    // Two renewals with moved atoms, as between full evaluations.
    for (int renewal = 0; renewal < 2; ++renewal) {
      if (c.pairs) build_neighbor_list(system, settings);
      for (HessianMatrix* h : {&skyline, &pattern}) h->renew_pattern(system, c.pairs);
      ASSERT_EQ(skyline.active_store(), StoreChoice::skyline);
      ASSERT_EQ(pattern.active_store(), StoreChoice::pattern);
      if (c.pairs) {
        ASSERT_GT(system.neighbor_list.pair_count, 0);
      }
      const unsigned seed = 7u + static_cast<unsigned>(renewal);
      const auto from_skyline = assemble_all(skyline, seed);
      const auto from_pattern = assemble_all(pattern, seed);
      EXPECT_TRUE(identical(from_skyline, from_pattern)) << c.atoms << " atoms, renewal " << renewal;
      EXPECT_LT(from_pattern.csr_row_start.back(), pattern.pattern_entry_count());  // zeros were dropped
      for (int i = 1; i <= c.atoms; i += 3) system.wrapped_atoms(i, atom_column::x) *= 0.5;
    }
  }
}

TEST(StoreEquivalence, AutomaticChoiceFollowsTheProfile) {
  // A chain numbered along its bonds keeps a narrow profile: the skyline serves.
  Topology chain;
  for (int a = 1; a < 50; ++a) chain.bonds.push_back({a, a + 1});
  const auto narrow = system_with(50, chain);
  HessianMatrix bonded(narrow);
  bonded.set_up_bonded_pattern(narrow);
  bonded.renew_pattern(narrow, false);
  EXPECT_EQ(bonded.active_store(), StoreChoice::skyline);

  // Periodic pairs couple low and high ids: the profile fills up, the pattern serves.
  auto system = random_molecular_system(600, 10.0, 3u);
  RunSettings settings;
  settings.pair_enabled = true;
  settings.pair_cutoff = 2.5;
  settings.periodic = true;
  settings.use_cell_list = true;
  build_neighbor_list(system, settings);
  HessianMatrix paired(system);
  paired.set_up_bonded_pattern(system);
  paired.renew_pattern(system, true);
  EXPECT_EQ(paired.active_store(), StoreChoice::pattern);
}

TEST(PatternStore, BlockCouplingAtomsOutsideThePatternIsRejected) {
  const auto system = system_with(3, {.bonds = {{1, 2}}});
  HessianMatrix hessian(system);
  hessian.set_store_choice(StoreChoice::pattern);
  hessian.set_up_bonded_pattern(system);
  hessian.renew_pattern(system, false);
  const int equations[6] = {1, 2, 3, 7, 8, 9};
  const double block[36] = {};
  EXPECT_THROW(hessian.store().assemble_block(equations, 6, block), std::logic_error);
}

}  // namespace
}  // namespace kelbrix
