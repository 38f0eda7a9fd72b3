// The two evaluation drivers over whole systems.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "forcefield/test_system.h"

namespace kelbrix::testing {
namespace {

TEST(Evaluation, EmptySystemGivesZeros) {
  TestSystem t;
  t.add_atom({0.0, 0.0, 0.0});
  t.add_atom({1.0, 0.0, 0.0});
  t.build();
  const FullResult r = evaluate_full(t);
  EXPECT_EQ(r.energy, 0.0);
  EXPECT_EQ(evaluate_energy(t.system, t.settings), 0.0);
  const EnergyBreakdown& b = r.breakdown;
  EXPECT_EQ(b.EBonds + b.EAngles + b.EDihedr + b.EImprop + b.EPairs, 0.0);
  ASSERT_EQ(r.gradient.size(), 6u);
  for (double g : r.gradient) EXPECT_EQ(g, 0.0);
  for (int a = 1; a <= 6; ++a)
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(r.hessian(a, c), 0.0);
}

TEST(Evaluation, EnergyOnlyEqualsFullEvaluationBitForBit) {
  const TestSystem t = mixed_system(DihedralStyle::harmonic);
  const FullResult r = evaluate_full(t);
  const EnergyBreakdown& b = r.breakdown;
  for (double component : {b.EBonds, b.EAngles, b.EDihedr, b.EImprop, b.EPairs})
    EXPECT_NE(component, 0.0);
  EXPECT_EQ(evaluate_energy(t.system, t.settings), r.energy);
  EXPECT_NEAR(b.EBonds + b.EAngles + b.EDihedr + b.EImprop + b.EPairs, r.energy,
              1e-13 * std::fabs(r.energy));
}

TEST(Evaluation, MultiHarmonicEnergyOnlyAgreesToRounding) {
  const TestSystem t = mixed_system(DihedralStyle::multi_harmonic);
  const FullResult r = evaluate_full(t);
  EXPECT_NEAR(evaluate_energy(t.system, t.settings), r.energy, 1e-13 * std::fabs(r.energy));
}

// The magnitude sum counts both halves of a pair energy: 4 eps (sigma/r)^12
// and 4 eps (sigma/r)^6 (sigma the sum of the two per-type values), and each
// bonded energy, whatever their signs.
TEST(Evaluation, MagnitudeSumsEveryContributionOfTheTotal) {
  TestSystem t;
  t.enable_pairs(5.0);
  t.set_type_coefficients({{0.25, 0.5}});  // epsilon 0.25, sigma 1.0
  t.add_atom({0.0, 0.0, 0.0});
  t.add_atom({1.5, 0.0, 0.0});
  t.add_atom({0.0, 2.0, 0.0});
  t.add_bond(1, 2, 3.0, 1.0);  // 3 (1.5 - 1)^2 = 0.75
  t.build();
  t.append_pair(1, 3);  // r = 2
  const FullResult r = evaluate_full(t);
  const double repulsion = 1.0 / 4096.0, attraction = 1.0 / 64.0;
  EXPECT_DOUBLE_EQ(r.energy, 0.75 + repulsion - attraction);
  EXPECT_DOUBLE_EQ(r.breakdown.magnitude, 0.75 + repulsion + attraction);
}

TEST(Evaluation, AtomInNoElementKeepsZeroRows) {
  const FullResult r = evaluate_full(mixed_system(DihedralStyle::harmonic));
  const int n = r.hessian.size();
  for (int q = 19; q <= 21; ++q) {  // atom 7
    EXPECT_EQ(r.gradient[q - 1], 0.0);
    for (int c = 1; c <= n; ++c) EXPECT_EQ(r.hessian(q, c), 0.0);
  }
}

TEST(Evaluation, RepeatedCallsGiveIdenticalResults) {
  const TestSystem t = mixed_system(DihedralStyle::harmonic);
  const FullResult first = evaluate_full(t);
  FullResult second;
  second.hessian = first.hessian;  // holds values: must be zeroed by the evaluation
  second.gradient.assign(5, 1.0);  // wrong size and stale values
  second.breakdown.EBonds = 7.0;
  const EquationMaps maps = t.maps();
  second.energy = evaluate_energy_gradient_hessian(t.system, t.settings, maps, second.hessian,
                                                   second.breakdown, second.gradient);
  EXPECT_EQ(second.energy, first.energy);
  EXPECT_EQ(second.breakdown.EBonds, first.breakdown.EBonds);
  EXPECT_EQ(second.gradient, first.gradient);
  const int n = first.hessian.size();
  for (int a = 1; a <= n; ++a)
    for (int c = 1; c <= n; ++c) EXPECT_EQ(second.hessian(a, c), first.hessian(a, c));
}

TEST(Evaluation, DihedralsWithoutAStyleContributeNothing) {
  TestSystem t = mixed_system(DihedralStyle::harmonic);
  t.settings.dihedral_style = DihedralStyle::none;
  const FullResult r = evaluate_full(t);
  EXPECT_EQ(r.breakdown.EDihedr, 0.0);
  EXPECT_EQ(evaluate_energy(t.system, t.settings), r.energy);
}

TEST(Evaluation, ShortEquationMapIsRejected) {
  const TestSystem t = mixed_system(DihedralStyle::harmonic);
  EquationMaps maps = t.maps();
  maps.pair_equations.resize(maps.pair_equations.size() - 6);
  DenseTestStore store(3 * t.system.atom_count);
  EnergyBreakdown breakdown;
  std::vector<double> gradient;
  EXPECT_THROW(evaluate_energy_gradient_hessian(t.system, t.settings, maps, store, breakdown, gradient),
               std::logic_error);
}

// Degenerate geometry must not crash (or trip the sanitizers); energies stay
// finite where the geometry still defines them.
TEST(Evaluation, DegenerateGeometryDoesNotCrash) {
  constexpr double pi = 3.14159265358979323846;
  {  // coincident bond atoms: E = K r0^2, derivatives not finite
    TestSystem t;
    t.add_atom({1.0, 1.0, 1.0});
    t.add_atom({1.0, 1.0, 1.0});
    t.add_bond(1, 2, 10.0, 0.5);
    t.build();
    const FullResult r = evaluate_full(t);
    EXPECT_DOUBLE_EQ(r.energy, 2.5);
    EXPECT_FALSE(std::isfinite(r.gradient[0]));
  }
  {  // collinear angle: E = K (pi - theta0)^2
    TestSystem t;
    t.add_atom({-1.0, 0.0, 0.0});
    t.add_atom({0.0, 0.0, 0.0});
    t.add_atom({2.0, 0.0, 0.0});
    t.add_angle(1, 2, 3, 10.0, 120.0);
    t.build();
    const FullResult r = evaluate_full(t);
    EXPECT_NEAR(r.energy, 10.0 * (pi / 3.0) * (pi / 3.0), 1e-12);
    EXPECT_EQ(evaluate_energy(t.system, t.settings), r.energy);
  }
  for (const DihedralStyle style : {DihedralStyle::harmonic, DihedralStyle::multi_harmonic}) {  // collinear i, j, k: finite energy
    TestSystem t;
    t.add_atom({-1.0, 0.0, 0.0});
    t.add_atom({0.0, 0.0, 0.0});
    t.add_atom({1.0, 0.0, 0.0});
    t.add_atom({1.0, 1.0, 0.0});
    t.settings.dihedral_style = style;
    t.add_dihedral(1, 2, 3, 4, {1.0, 1.0, 1.0, 1.0, 1.0});
    t.set_improper_coefficients({{1.0, 10.0}});
    t.add_improper(1, 2, 3, 4, 1);
    t.build();
    const FullResult r = evaluate_full(t);
    EXPECT_TRUE(std::isfinite(r.energy));
  }
  {  // a pair at distance 0 and a pair with a coordinate that is not a number
    TestSystem t;
    t.enable_pairs(2.0);
    t.set_type_coefficients({{0.2, 0.5}});
    t.add_atom({1.0, 1.0, 1.0});
    t.add_atom({1.0, 1.0, 1.0});
    t.add_atom({std::nan(""), 1.0, 1.0});
    t.build();
    t.system.wrapped_atoms(3, atom_column::type) = std::nan("");
    t.system.neighbor_list.append(1, 2, 0, 0, 0);
    t.system.neighbor_list.append(1, 3, 0, 0, 0);
    const FullResult r = evaluate_full(t);
    EXPECT_FALSE(std::isfinite(r.energy));
    EXPECT_EQ(r.gradient[6], 0.0);  // the NaN distance fails the cut-off test
    (void)evaluate_energy(t.system, t.settings);
  }
}

}  // namespace
}  // namespace kelbrix::testing
