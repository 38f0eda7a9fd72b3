// Values worked out by hand for single elements of each term.
#include <gtest/gtest.h>

#include <cmath>

#include "forcefield/dihedral_term.h"
#include "forcefield/test_system.h"

namespace kelbrix::testing {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;

void expect_gradient_of_atom(const FullResult& r, int atom, Point expected, double tolerance) {
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(r.gradient[3 * (atom - 1) + k], expected[k], tolerance) << "atom " << atom << " axis " << k;
}

TEST(BondTerm, SingleBondEnergyAndOppositeGradients) {
  TestSystem t;
  t.add_atom({0.0, 0.0, 0.0});
  t.add_atom({1.3, 0.2, -0.1});
  t.add_bond(1, 2, 100.0, 1.0);
  t.build();
  const FullResult r = evaluate_full(t);
  const double length = std::sqrt(1.74);
  EXPECT_NEAR(r.energy, 100.0 * (length - 1.0) * (length - 1.0), 1e-12);
  EXPECT_NEAR(r.energy, 10.1819, 1e-4);
  EXPECT_EQ(r.breakdown.EBonds, r.energy);
  const double factor = 200.0 * (length - 1.0) / length;
  expect_gradient_of_atom(r, 1, {factor * -1.3, factor * -0.2, factor * 0.1}, 1e-12);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(r.gradient[k], -r.gradient[3 + k]);
}

TEST(BondTerm, BondAlongXHasFiniteProjectedBlock) {
  TestSystem t;
  t.add_atom({0.1, 0.0, 0.2});
  t.add_atom({1.3, 0.0, 0.2});
  t.add_bond(1, 2, 100.0, 1.0);
  t.build();
  const FullResult r = evaluate_full(t);
  const double transverse = 200.0 * 0.2 / 1.2;
  const double diagonal[3] = {200.0, transverse, transverse};
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) {
      const double m = a == b ? diagonal[a - 1] : 0.0;
      EXPECT_NEAR(r.hessian(a, b), m, 1e-10);
      EXPECT_NEAR(r.hessian(a + 3, b + 3), m, 1e-10);
      EXPECT_NEAR(r.hessian(a, b + 3), -m, 1e-10);
    }
}

TEST(BondTerm, BondAtRestLengthHasOnlyAxialStiffness) {
  TestSystem t;
  t.add_atom({0.0, 0.0, 0.0});
  t.add_atom({0.6, 0.8, 0.0});
  t.add_bond(1, 2, 50.0, 1.0);
  t.build();
  const FullResult r = evaluate_full(t);
  EXPECT_EQ(r.energy, 0.0);
  const double e[3] = {0.6, 0.8, 0.0};
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(r.gradient[a], 0.0, 1e-14);
    for (int b = 0; b < 3; ++b) EXPECT_NEAR(r.hessian(a + 1, b + 1), 100.0 * e[a] * e[b], 1e-12);
  }
}

TEST(AngleTerm, RightAngleWithRestAngleOfHundredDegrees) {
  TestSystem t;
  t.add_atom({1.0, 0.0, 0.0});  // i
  t.add_atom({0.0, 0.0, 0.0});  // vertex
  t.add_atom({0.0, 1.0, 0.0});  // k
  t.add_angle(1, 2, 3, 50.0, 100.0);
  t.build();
  const FullResult r = evaluate_full(t);
  EXPECT_NEAR(r.energy, 50.0 * (pi / 18.0) * (pi / 18.0), 1e-12);
  EXPECT_NEAR(r.energy, 1.52309, 1e-5);
  EXPECT_EQ(r.breakdown.EAngles, r.energy);
  const double g = 100.0 * pi / 18.0;
  EXPECT_NEAR(g, 17.4533, 1e-4);
  expect_gradient_of_atom(r, 1, {0.0, g, 0.0}, 1e-12);
  expect_gradient_of_atom(r, 3, {g, 0.0, 0.0}, 1e-12);
  expect_gradient_of_atom(r, 2, {-g, -g, 0.0}, 1e-12);
}

TEST(AngleTerm, AngleAtRestHasZeroGradientAndGaussNewtonBlock) {
  TestSystem t;
  t.add_atom({1.0, 0.0, 0.0});
  t.add_atom({0.0, 0.0, 0.0});
  t.add_atom({0.0, 2.0, 0.0});
  t.add_angle(1, 2, 3, 40.0, 90.0);
  t.build();
  const FullResult r = evaluate_full(t);
  EXPECT_NEAR(r.energy, 0.0, 1e-28);
  // Gradient of theta: -p1/v = (0,-1,0) at i, p3/t = (-1/2,0,0) at k and
  // -(g_i + g_k) = (1/2,1,0) at the vertex; atoms 1, 2, 3 in coordinate order.
  const double gv[9] = {0.0, -1.0, 0.0, 0.5, 1.0, 0.0, -0.5, 0.0, 0.0};
  for (int a = 0; a < 9; ++a) EXPECT_NEAR(r.gradient[a], 0.0, 1e-14);
  for (int a = 0; a < 9; ++a)
    for (int b = 0; b < 9; ++b) EXPECT_NEAR(r.hessian(a + 1, b + 1), 80.0 * gv[a] * gv[b], 1e-12);
}

// The chain i (0,1,0), j (0,0,0), k (1,0,0) with atom l placed as given.
TestSystem dihedral_chain(Point l, std::vector<double> coefficients, DihedralStyle style) {
  TestSystem t;
  t.add_atom({0.0, 1.0, 0.0});
  t.add_atom({0.0, 0.0, 0.0});
  t.add_atom({1.0, 0.0, 0.0});
  t.add_atom(l);
  t.add_dihedral(1, 2, 3, 4, coefficients);
  t.settings.dihedral_style = style;
  t.build();
  return t;
}

TEST(DihedralTerm, HarmonicAtPlusAndMinusNinetyDegrees) {
  const FullResult r = evaluate_full(dihedral_chain({1.0, 0.0, 1.0}, {2.5, -1.0, 1.0}, DihedralStyle::harmonic));
  EXPECT_NEAR(r.energy, 2.5, 1e-14);
  EXPECT_EQ(r.breakdown.EDihedr, r.energy);
  expect_gradient_of_atom(r, 1, {0.0, 0.0, -2.5}, 1e-14);
  expect_gradient_of_atom(r, 2, {0.0, 0.0, 2.5}, 1e-14);
  expect_gradient_of_atom(r, 3, {0.0, 2.5, 0.0}, 1e-14);
  expect_gradient_of_atom(r, 4, {0.0, -2.5, 0.0}, 1e-14);

  const FullResult mirrored = evaluate_full(dihedral_chain({1.0, 0.0, -1.0}, {2.5, -1.0, 1.0}, DihedralStyle::harmonic));
  EXPECT_NEAR(mirrored.energy, 2.5, 1e-14);
  expect_gradient_of_atom(mirrored, 1, {0.0, 0.0, 2.5}, 1e-14);
}

TEST(DihedralTerm, TransAndCisValuesOfBothStyles) {
  struct Case {
    Point l;
    std::vector<double> coefficients;
    DihedralStyle style;
    double energy;
  };
  const Case cases[] = {
      {{1.0, -1.0, 0.0}, {2.5, -1.0, 1.0}, DihedralStyle::harmonic, 5.0},
      {{1.0, -1.0, 0.0}, {1, 2, 3, 4, 5}, DihedralStyle::multi_harmonic, 3.0},
      {{1.0, 1.0, 0.0}, {1, 2, 3, 4, 5}, DihedralStyle::multi_harmonic, 15.0},
  };
  for (const Case& c : cases) {
    const FullResult r = evaluate_full(dihedral_chain(c.l, c.coefficients, c.style));
    EXPECT_NEAR(r.energy, c.energy, 1e-13) << "style " << static_cast<int>(c.style);
    for (double g : r.gradient) EXPECT_NEAR(g, 0.0, 1e-13);
  }
}

// The two groupings of the multi/harmonic energy, each worked out in plain
// double arithmetic: they differ in the last bit here, and each evaluation
// must keep its own.
TEST(DihedralTerm, MultiHarmonicEnergyKeepsTheGroupingOfEachEvaluation) {
  const double A[5] = {0.3031859454455259, 0.5774467022710263, -0.8122808264515302, -0.9433050469559874,
                       0.6715302078397394};
  const double c = -0.13446586418989326;
  EXPECT_EQ(multi_harmonic_energy(A, c, EnergyGrouping::full_evaluation), 0.21336515511533208);
  EXPECT_EQ(multi_harmonic_energy(A, c, EnergyGrouping::energy_only), 0.21336515511533205);
  const double phi = std::acos(c);
  EXPECT_EQ(dihedral_multi_law(A, phi).E, multi_harmonic_energy(A, std::cos(phi), EnergyGrouping::full_evaluation));
  EXPECT_EQ(dihedral_multi_energy_value(A, phi), multi_harmonic_energy(A, std::cos(phi), EnergyGrouping::energy_only));
}

// The improper chain of the worked example with atom l as given.
TestSystem improper_chain(Point l, double K, double chi0) {
  TestSystem t;
  t.add_atom({0.1, 0.2, 0.05});
  t.add_atom({1.1, 0.1, -0.2});
  t.add_atom({1.6, 1.2, 0.3});
  t.add_atom(l);
  t.set_improper_coefficients({{0.0, 0.0}, {K, chi0}});
  t.add_improper(1, 2, 3, 4, 2);
  t.build();
  return t;
}

TEST(ImproperTerm, WorkedChainAndItsMirrorImage) {
  const FullResult r = evaluate_full(improper_chain({2.7, 1.0, 0.9}, 5.0, 20.0));
  EXPECT_NEAR(r.energy, 20.86, 0.005);
  EXPECT_EQ(r.breakdown.EImprop, r.energy);
  const double phi = std::sqrt(r.energy / 5.0) + 20.0 * deg;  // chi above chi0
  EXPECT_NEAR(phi / deg, 137.03, 0.01);

  const FullResult m = evaluate_full(improper_chain({2.7, 1.0, -0.9}, 3.0, 10.0));
  const double chi = std::sqrt(m.energy / 3.0) + 10.0 * deg;
  EXPECT_NEAR(chi / deg, 152.21, 0.01);
  // The gradient at atom i is E' times the gradient of phi at i, which depends
  // on i, j, k alone: E' changes sign with phi, so the gradient turns round.
  const double dot_i = r.gradient[0] * m.gradient[0] + r.gradient[1] * m.gradient[1] +
                       r.gradient[2] * m.gradient[2];
  EXPECT_LT(dot_i, 0.0);
}

TEST(ImproperTerm, CisPlanarChainWithPositiveRestAngle) {
  // phi = 0 exactly: i and l on the same side of the j-k axis, in one plane.
  TestSystem t;
  t.add_atom({0.0, 1.0, 0.0});
  t.add_atom({0.0, 0.0, 0.0});
  t.add_atom({1.0, 0.0, 0.0});
  t.add_atom({1.0, 1.0, 0.0});
  t.set_improper_coefficients({{4.0, 30.0}});
  t.add_improper(1, 2, 3, 4, 1);
  t.build();
  const FullResult r = evaluate_full(t);
  const double chi0 = 0.017453292519943295 * 30.0;
  EXPECT_DOUBLE_EQ(r.energy, 4.0 * chi0 * chi0);
  // E' = -2 K chi0' (s = +1 at phi = 0); the gradient of phi at i is
  // -|G| A / |A|^2 = (0, 0, -1) here.
  expect_gradient_of_atom(r, 1, {0.0, 0.0, 2.0 * 4.0 * chi0}, 1e-13);
}

TEST(ImproperTerm, ZeroForceConstantContributesNothing) {
  const FullResult r = evaluate_full(improper_chain({2.7, 1.0, 0.9}, 0.0, 20.0));
  EXPECT_EQ(r.energy, 0.0);
  for (double g : r.gradient) EXPECT_EQ(g, 0.0);
  for (int a = 1; a <= 12; ++a)
    for (int b = 1; b <= 12; ++b) EXPECT_EQ(r.hessian(a, b), 0.0);
}

}  // namespace
}  // namespace kelbrix::testing
