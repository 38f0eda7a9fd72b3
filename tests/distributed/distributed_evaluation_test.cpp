// Runs under mpirun on 2, 3 and 4 processes: small systems whose elements
// and pairs cross the faces between sub-boxes and the faces of the periodic
// box, evaluated cut among the processes and whole on one.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "distributed/evaluation_comparison.h"
#include "distributed/point_comparison.h"
#include "io/input_error.h"
#include "decomposition/process_grid.h"
#include "neighbor/cell_list_choice.h"
#include "forcefield/test_system.h"

namespace kelbrix::testing {
namespace {

constexpr double kTolerance = 1e-12;

// A chain of four atoms along x in an open box, every bonded term on it and
// Lennard-Jones between the chain and a few atoms beside it: cut along x,
// its dihedral's atoms lie on three processes (two on two).
TestSystem chain_across_sub_boxes() {
  TestSystem t;
  t.enable_pairs(2.5);
  t.set_type_coefficients({{0.8, 0.45}, {0.3, 0.5}});
  const int i = t.add_atom({0.4, 0.0, 0.0}, 1);
  const int j = t.add_atom({1.5, 0.7, 0.1}, 1);
  const int k = t.add_atom({2.9, 0.1, 0.3}, 2);
  const int l = t.add_atom({4.1, 0.8, 0.4}, 1);
  const int m = t.add_atom({1.9, 1.6, -0.2}, 2);  // the improper's fourth atom
  for (int s = 0; s < 6; ++s) t.add_atom({0.1 + 0.8 * s, -1.1, 0.6 * (s % 2)}, 1 + s % 2);
  t.add_bond(i, j, 300.0, 1.2);
  t.add_bond(j, k, 250.0, 1.4);
  t.add_bond(k, l, 280.0, 1.3);
  t.add_bond(j, m, 200.0, 1.1);
  t.add_angle(i, j, k, 40.0, 109.5);
  t.add_angle(j, k, l, 45.0, 115.0);
  t.add_angle(i, j, m, 30.0, 120.0);
  t.settings.dihedral_style = DihedralStyle::harmonic;
  t.add_dihedral(i, j, k, l, {1.2, 1.0, 3.0});
  t.add_dihedral(m, j, k, l, {0.7, -1.0, 2.0});
  t.set_improper_coefficients({{8.0, 15.0}});
  t.add_improper(j, i, k, m, 1);
  t.build();
  return t;
}

// A periodic box of Lennard-Jones atoms on a jittered grid, and a bond, an
// angle and a pair through the corner of the box: atoms 1 and 2 lie 1.9
// apart only through all three faces, atom 3 beside atom 1 through x.
TestSystem pair_across_periodic_faces() {
  TestSystem t;
  t.set_periodic_box(10.0);
  t.enable_pairs(3.0);
  t.set_type_coefficients({{1.0, 0.5}});
  t.add_atom({0.3, 0.3, 0.3});
  t.add_atom({9.2, 9.2, 9.2});
  t.add_atom({9.3, 0.5, 0.3});
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c) {
        const bool near_corner = (a == b && b == c && (a == 0 || a == 3)) || (a == 3 && b == 0 && c == 0);
        if (near_corner) continue;
        const double jitter = 0.05 * ((a * 7 + b * 3 + c) % 5);
        t.add_atom({1.25 + 2.5 * a + jitter, 1.25 + 2.5 * b - jitter, 1.25 + 2.5 * c + 0.5 * jitter});
      }
  t.add_bond(1, 2, 100.0, 1.8);
  t.add_bond(1, 3, 100.0, 1.1);
  t.add_angle(2, 1, 3, 20.0, 100.0);
  t.build();
  return t;
}

struct Case {
  const char* name;
  TestSystem (*make)();
  bool weighted;  // special_bonds 0 0 0.5 rather than the exclusions
};

TestSystem periodic_mixed() { return mixed_system(DihedralStyle::harmonic, true); }
TestSystem open_mixed() { return mixed_system(DihedralStyle::multi_harmonic, false); }

const Case kCases[] = {
    {"ChainAcrossSubBoxes", chain_across_sub_boxes, false},
    {"ChainAcrossSubBoxesWeighted", chain_across_sub_boxes, true},
    {"PairAcrossPeriodicFaces", pair_across_periodic_faces, false},
    {"PeriodicMixed", periodic_mixed, false},
    {"PeriodicMixedWeighted", periodic_mixed, true},
    {"OpenMixed", open_mixed, false},
};

class DistributedEvaluation : public ::testing::TestWithParam<Case> {};

TEST_P(DistributedEvaluation, AgreesWithTheWholeSystemOnOneProcess) {
  const ProcessGroup group = ProcessGroup::world();
  TestSystem t = GetParam().make();
  if (GetParam().weighted) t.settings.special = {{0.0, 0.0, 0.5}, {0.0, 0.0, 0.5}, false};
  const Comparison c = compare_with_whole(group, t.system, t.settings);
  EXPECT_LE(c.energy_deviation, kTolerance) << c.energy << " against " << c.reference;
  EXPECT_LE(c.breakdown_deviation, kTolerance);
  EXPECT_LE(c.gradient_deviation, kTolerance);
  EXPECT_NE(c.reference, 0.0);
  EXPECT_GT(c.ghost_copies, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Systems, DistributedEvaluation, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class DistributedPointOf : public ::testing::TestWithParam<Case> {};

TEST_P(DistributedPointOf, AgreesWithTheWholeSystemItsHessianProductAndSolves) {
  const ProcessGroup group = ProcessGroup::world();
  TestSystem t = GetParam().make();
  if (GetParam().weighted) t.settings.special = {{0.0, 0.0, 0.5}, {0.0, 0.0, 0.5}, false};
  const PointComparison c = compare_point_with_whole(group, t.system, t.settings);
  EXPECT_LE(c.energy_deviation, kTolerance) << c.energy << " against " << c.reference;
  EXPECT_LE(c.breakdown_deviation, kTolerance);
  EXPECT_LE(c.gradient_deviation, kTolerance);
  EXPECT_LE(c.product_deviation[0], kTolerance);
  EXPECT_LE(c.product_deviation[1], kTolerance);
  EXPECT_LE(c.quadratic_form_deviation, kTolerance);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_LE(c.step_deviation[k], 1e-7) << "solve " << k;
    EXPECT_TRUE(c.same_solve_end[k]) << "solve " << k;
  }
  EXPECT_TRUE(c.identical_on_all);
}

INSTANTIATE_TEST_SUITE_P(Systems, DistributedPointOf, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<double> product(const DistributedPoint& point, const std::vector<double>& v) {
  std::vector<double> y(v.size());
  point.multiply(v.data(), y.data());
  return y;
}

// Moves every atom a little, the same on every process.
void displace(TestSystem& t) {
  for (std::size_t a = 0; a < t.positions.size(); ++a) {
    for (std::size_t k = 0; k < 3; ++k) t.positions[a][k] += 0.02 * std::sin(1.7 * static_cast<double>(3 * a + k));
  }
  t.build();
}

// A rejected trial solves again with the iterate's Hessian: evaluating a
// trial point, by its energy or with its gradient, leaves the product alone,
// and the energy alone leaves the iterate's gradient too.
TEST(DistributedPointTrials, KeepTheHessianOfTheIterate) {
  const ProcessGroup group = ProcessGroup::world();
  TestSystem t = periodic_mixed();
  DistributedPoint point;
  point.evaluate(group, t.system, t.settings, PointNeed::energy_gradient_hessian);
  const std::vector<double> v = probe_vectors(3 * static_cast<std::size_t>(t.system.atom_count))[1];
  const std::vector<double> at_iterate = product(point, v);
  const std::vector<double> iterate_gradient = point.gradient();
  const double iterate_energy = point.energy();
  displace(t);
  point.evaluate(group, t.system, t.settings, PointNeed::energy);
  EXPECT_NE(point.energy(), iterate_energy);
  EXPECT_EQ(point.gradient(), iterate_gradient);
  EXPECT_EQ(product(point, v), at_iterate);
  const double trial_energy = point.energy();
  point.evaluate(group, t.system, t.settings, PointNeed::energy_gradient);
  EXPECT_EQ(point.energy(), trial_energy);  // the energy alone is that of the full evaluation, bit for bit
  EXPECT_EQ(product(point, v), at_iterate);
  if (group.reports()) {
    build_neighbor_list(t.system, t.settings);
    EnergyBreakdown breakdown;
    std::vector<double> reference;
    const double energy = evaluate_energy_gradient(t.system, t.settings, breakdown, reference);
    EXPECT_LE(relative(trial_energy, energy), kTolerance);
    EXPECT_LE(gradient_deviation(point.gradient(), reference), kTolerance);
  }
}

// The energy and gradient of the whole system on one process, for rank 0.
double whole_energy_gradient(TestSystem& t, std::vector<double>& gradient) {
  build_neighbor_list(t.system, t.settings);
  EnergyBreakdown breakdown;
  return evaluate_energy_gradient(t.system, t.settings, breakdown, gradient);
}

// A cut is kept as it is at the same positions (the bits of a cut made anew),
// renewed while no atom has moved half the skin, and made anew beyond: on
// every process alike, although one process owns the atoms that moved.
// Atoms 1 and 2 start 3.2 apart through the corner of the box, beyond the
// cut-off (3.0); each moves 0.17 (half the skin is 0.1875) and the pair,
// across the periodic faces and between two processes, enters the list.
TEST(KeptCuts, HoldAtTheSamePositionsAndWithinTheSkin) {
  const ProcessGroup group = ProcessGroup::world();
  TestSystem t = pair_across_periodic_faces();
  t.positions[1] = {8.45, 8.45, 8.45};
  t.build();
  auto cut = std::make_shared<KeptCut>();
  DistributedPoint trial(cut), iterate(cut);
  trial.evaluate(group, t.system, t.settings, PointNeed::energy);
  iterate.evaluate(group, t.system, t.settings, PointNeed::energy_gradient_hessian);
  EXPECT_EQ(cut->cuts_made(), 1);
  EXPECT_EQ(cut->cuts_kept(), 1);
  DistributedPoint fresh;
  fresh.evaluate(group, t.system, t.settings, PointNeed::energy_gradient_hessian);
  EXPECT_EQ(iterate.energy(), fresh.energy());
  EXPECT_EQ(iterate.gradient(), fresh.gradient());
  struct Move {
    double by;
    std::int64_t made, renewed;
  };
  for (const Move& move : {Move{0.1, 1, 1}, Move{0.4, 2, 1}}) {
    for (std::size_t k = 0; k < 3; ++k) {
      t.positions[0][k] -= move.by;
      t.positions[1][k] += move.by;
    }
    t.build();
    trial.evaluate(group, t.system, t.settings, PointNeed::energy_gradient);
    EXPECT_EQ(cut->cuts_made(), move.made) << move.by;
    EXPECT_EQ(cut->cuts_renewed(), move.renewed) << move.by;
    if (group.reports()) {
      std::vector<double> reference;
      EXPECT_LE(relative(trial.energy(), whole_energy_gradient(t, reference)), kTolerance) << move.by;
      EXPECT_LE(gradient_deviation(trial.gradient(), reference), kTolerance) << move.by;
    }
  }
}

// Where the pairs come from the cell list of the box, atoms that moved
// beyond half the skin but stay in their owners' sub-boxes are held by every
// process and the cut renewed; an atom that leaves its sub-box makes a new
// cut.  The long box is cut along x (faces at 15 for 2 processes, 10 and 20
// for 3, 7.5, 15 and 22.5 for 4).  Atom 2 first moves 2.5 towards atom 1,
// from beyond the ghost reach (3.375) of atom 1's owner to within the
// cut-off (3) of atom 1, whose owner computes the pair; then past atom 1.
TEST(KeptCuts, HoldAFewAtomsBeyondTheSkinOnEveryProcess) {
  const ProcessGroup group = ProcessGroup::world();
  TestSystem t;
  t.set_periodic_box(30.0);
  t.system.box_length = {30.0, 10.0, 10.0};
  for (std::size_t a = 0; a < 3; ++a) t.system.box_hi[a] = t.system.box_lo[a] + t.system.box_length[a];
  t.enable_pairs(3.0);
  t.settings.use_cell_list = choose_cell_list(t.system.box_length, t.settings.pair_cutoff);
  ASSERT_TRUE(t.settings.use_cell_list);
  t.set_type_coefficients({{1.0, 1.0}});
  t.add_atom({14.5, 5.0, 5.0});
  t.add_atom({19.5, 5.0, 5.0});
  for (int k = 0; k < 12; ++k) t.add_atom({1.2 + 2.5 * k, 1.5 + 0.3 * (k % 3), 8.0 - 0.2 * (k % 4)});
  t.build();
  const ProcessGrid grid =
      make_process_grid(group.size(), t.system.box_lo, t.system.box_length, {true, true, true}, {}, {});
  auto cut = std::make_shared<KeptCut>();
  DistributedPoint trial(cut);
  trial.evaluate(group, t.system, t.settings, PointNeed::energy_gradient);
  std::int64_t made = 1, renewed = 0;
  for (const std::array<double, 3> by : {std::array<double, 3>{-2.5, 0.0, 0.0}, {-3.0, 2.0, 0.0}}) {
    const int before = home_of(grid, t.positions[1]).rank;
    for (std::size_t k = 0; k < 3; ++k) t.positions[1][k] += by[k];
    t.build();
    ++(home_of(grid, t.positions[1]).rank == before ? renewed : made);
    trial.evaluate(group, t.system, t.settings, PointNeed::energy_gradient);
    EXPECT_EQ(cut->cuts_made(), made) << by[0];
    EXPECT_EQ(cut->cuts_renewed(), renewed) << by[0];
    if (group.reports()) {
      std::vector<double> reference;
      EXPECT_LE(relative(trial.energy(), whole_energy_gradient(t, reference)), kTolerance) << by[0];
      EXPECT_LE(gradient_deviation(trial.gradient(), reference), kTolerance) << by[0];
    }
  }
  EXPECT_GE(renewed, 1);
}

// Two atoms at one place: NaN on every process, whatever the need.
TEST(DistributedPointTrials, CoincidentAtomsGiveNaN) {
  const ProcessGroup group = ProcessGroup::world();
  TestSystem t = pair_across_periodic_faces();
  t.positions[4] = t.positions[3];
  t.build();
  DistributedPoint point;
  for (const PointNeed need : {PointNeed::energy, PointNeed::energy_gradient, PointNeed::energy_gradient_hessian}) {
    point.evaluate(group, t.system, t.settings, need);
    EXPECT_TRUE(std::isnan(point.energy()));
  }
}

TEST(DistributedPointTrials, RefusesWhatIsNotDistributed) {
  const ProcessGroup group = ProcessGroup::world();
  TestSystem t = periodic_mixed();
  t.settings.pair_style.tail = true;
  DistributedPoint point;
  EXPECT_THROW(point.evaluate(group, t.system, t.settings, PointNeed::energy), InputError);
  EXPECT_THROW(product(point, std::vector<double>(3 * static_cast<std::size_t>(t.system.atom_count))),
               std::logic_error);
}

std::set<int> owners(const ProcessGrid& grid, const MolecularSystem& system, std::initializer_list<int> ids) {
  std::set<int> ranks;
  for (const int id : ids) {
    const double* row = system.wrapped_atoms.row_data(id);
    ranks.insert(home_of(grid, {row[atom_column::x - 1], row[atom_column::y - 1], row[atom_column::z - 1]}).rank);
  }
  return ranks;
}

// The cases above test what they claim only where the atoms are spread so.
TEST(DistributedEvaluationCases, SpreadTheirElementsOverProcesses) {
  const ProcessGroup group = ProcessGroup::world();
  const TestSystem chain = chain_across_sub_boxes();
  const DistributedSystem d = distribute(group, chain.system, chain.settings);
  EXPECT_GE(owners(d.grid, chain.system, {1, 2, 3, 4}).size(), static_cast<std::size_t>(std::min(group.size(), 3)));
  const TestSystem corner = pair_across_periodic_faces();
  const DistributedSystem e = distribute(group, corner.system, corner.settings);
  EXPECT_EQ(owners(e.grid, corner.system, {1, 2}).size(), 2u);
}

}  // namespace
}  // namespace kelbrix::testing

int main(int argc, char** argv) {
  const kelbrix::MpiSession session(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
