// The skyline store and the pattern store receive the same element blocks
// through the same maps and must give bit-identical compressed rows.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "hessian/hessian_matrix.h"
#include "hessian_test_support.h"
#include "neighbor/neighbor_list_builder.h"

namespace kelbrix {
namespace {

using testing::identical;
using testing::system_with;
using testing::Topology;

// Chains of four atoms with bonds, angles and dihedrals, impropers across
// chains (far-apart ids), an angle that names one atom twice, and a bond
// listed twice; atoms at random places in a periodic box.  Exact zeros come
// from entries whose only contribution is a zero of a block.
MolecularSystem random_molecular_system(int atoms, double box, unsigned seed) {
  std::mt19937_64 engine(seed);
  std::uniform_int_distribution<int> any_atom(1, atoms);
  Topology t;
  for (int a = 1; a + 3 <= atoms; a += 4) {
    t.bonds.push_back({a, a + 1});
    t.bonds.push_back({a + 1, a + 2});
    t.bonds.push_back({a + 2, a + 3});
    t.angles.push_back({a, a + 1, a + 2});
    t.angles.push_back({a + 1, a + 2, a + 3});
    t.dihedrals.push_back({a, a + 1, a + 2, a + 3});
  }
  for (int k = 0; k < atoms / 10; ++k) {
    t.impropers.push_back({any_atom(engine), any_atom(engine), any_atom(engine), any_atom(engine)});
  }
  t.angles.push_back({3, 5, 3});
  t.bonds.push_back({1, 2});
  auto system = system_with(atoms, t);
  std::uniform_real_distribution<double> place(0.0, box);
  for (int i = 1; i <= atoms; ++i) {
    for (int d = 0; d < 3; ++d) system.wrapped_atoms(i, atom_column::x + d) = place(engine);
  }
  system.atoms = system.wrapped_atoms;
  system.box_length = {box, box, box};
  system.box_hi = system.box_length;
  return system;
}

// Random block values with exact zeros, -0.0 and the odd NaN.
class BlockSource {
 public:
  explicit BlockSource(unsigned seed) : engine_(seed) {}
  std::vector<double> next(int order) {
    std::vector<double> block(static_cast<std::size_t>(order * order));
    for (auto& v : block) {
      const int kind = std::uniform_int_distribution<int>(0, 99)(engine_);
      v = kind < 10 ? 0.0 : kind < 15 ? -0.0 : kind == 15 && nan_left_-- > 0 ? std::nan("") :
                                                   std::uniform_real_distribution<double>(-1, 1)(engine_);
    }
    return block;
  }

 private:
  std::mt19937_64 engine_;
  int nan_left_ = 3;
};

CompressedRows assemble_all(HessianMatrix& hessian, unsigned seed) {
  BlockSource source(seed);
  HessianStore& store = hessian.store();
  store.zero_values();
  const auto& maps = hessian.maps();
  for (const auto& [map, order] : {std::pair{&maps.pair_equations, 6}, {&maps.bond_equations, 6},
                                   {&maps.angle_equations, 9}, {&maps.dihedral_equations, 12},
                                   {&maps.improper_equations, 12}}) {
    for (std::size_t e = 0; e < map->size(); e += static_cast<std::size_t>(order)) {
      const auto block = source.next(order);
      store.assemble_block(&(*map)[e], order, block.data());
    }
  }
  CompressedRows rows;
  hessian.convert_to_compressed_rows(rows);
  return rows;
}

TEST(StoreEquivalence, BothStoresGiveIdenticalCompressedRows) {
  struct Case {
    int atoms;
    double box;
    bool pairs;
  };
  for (const Case& c : {Case{200, 9.0, true}, Case{400, 10.0, true}, Case{120, 30.0, false}}) {
    auto system = random_molecular_system(c.atoms, c.box, 41u + static_cast<unsigned>(c.atoms));
    RunSettings settings;
    settings.pair_enabled = c.pairs ? 1 : 0;
    settings.pair_cutoff = 2.5;
    settings.periodic = 1;
    settings.use_cell_list = 1;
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
  settings.pair_enabled = 1;
  settings.pair_cutoff = 2.5;
  settings.periodic = 1;
  settings.use_cell_list = 1;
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
