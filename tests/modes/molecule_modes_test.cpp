// Modes of small systems whose spectra follow from physics: a diatomic, a
// bent triatomic (Wilson's GF method), a periodic crystal, the thirteen-atom
// Lennard-Jones icosahedron, a torsion held at its maximum.

#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "modes/modes_fixtures.h"
#include "modes/symmetric_rows.h"

namespace kelbrix {
namespace {

using std::numbers::pi;
using testing::DataFile;
using testing::Position;
using testing::Script;

class MoleculeModes : public testing::TempDirectoryTest {};

// Nonzero eigenvalues (|lambda| above the certificate's tolerance), ascending.
std::vector<double> nonzero(const std::vector<double>& values, double tolerance) {
  std::vector<double> kept;
  for (double v : values)
    if (std::fabs(v) > tolerance) kept.push_back(v);
  return kept;
}

void expect_relative(double value, double expected, double tolerance, const char* what) {
  EXPECT_NEAR(value, expected, tolerance * std::fabs(expected)) << what;
}

// Bond constant K (energy K (r - r0)^2) between masses m1 and m2.
constexpr double kBond = 100.0, kRest = 1.2, kMass1 = 12.011, kMass2 = 15.999;

DataFile diatomic(Position first) {
  DataFile data;
  data.atom_types = 2;
  data.masses = {kMass1, kMass2};
  data.bond_coeffs = {{kBond, kRest}};
  // 0.72^2 + 0.96^2 = 1.44: the atoms sit at the rest length.
  data.add_atom(1, first);
  data.add_atom(2, {first[0] + 0.72, first[1] + 0.96, first[2]});
  data.bonds = {{1, 1, 2}};
  return data;
}

TEST_F(MoleculeModes, DiatomicHasOneStretchAndFiveZeroModes) {
  testing::write_case(Script{}, diatomic({0.1, -0.2, 0.3}));
  const ModesAnalysis a = testing::analyse();
  const double omega2 = 2.0 * kBond * (1.0 / kMass1 + 1.0 / kMass2);
  ASSERT_EQ(a.modes.weighted.count(), 6);
  const double tolerance = a.summary.certificate.zero_tolerance;
  for (int k = 0; k < 5; ++k) EXPECT_LE(std::fabs(a.modes.hessian.values[k]), tolerance) << k;
  // The spring constant is 2K; in Cartesian coordinates the stretch of H is 2 (2K).
  expect_relative(a.modes.hessian.values[5], 4.0 * kBond, 1e-12, "Hessian stretch");
  expect_relative(a.modes.weighted.values[5], omega2, 1e-12, "omega^2");
  EXPECT_EQ(a.summary.certificate.zero_count, 5);
  EXPECT_EQ(a.summary.rigid.count, 5);
  EXPECT_EQ(a.summary.certificate.verdict, "local minimum");
  // Units real: 108.59 cm^-1 per unit of sqrt(kcal/mol/A^2/(g/mol)).
  expect_relative(std::sqrt(omega2) * *a.summary.wavenumber_factor, 108.5913 * std::sqrt(omega2), 1e-5,
                  "wavenumber");
}

TEST_F(MoleculeModes, DiatomicAcrossThePeriodicBoxHasTheSameStretch) {
  // The pair term on with zero coefficients makes the bond meet its periodic
  // image and leaves the molecule a pure diatomic.  Rigid-body motions of a
  // periodic box are the three translations; a lone molecule still turns
  // freely, so its Hessian keeps two more zero eigenvalues.
  Script script;
  script.periodic = true;
  script.pair_cutoff = 3.0;
  script.pair_types = 2;
  script.pair_coeffs = {{0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0}};
  DataFile data = diatomic({9.7, 4.0, 5.0});  // atom 2 beyond the face x = 10
  data.box = {0.0, 10.0};
  testing::write_case(script, data);
  const ModesAnalysis a = testing::analyse();
  EXPECT_EQ(a.summary.rigid.count, 3);
  EXPECT_EQ(a.summary.certificate.zero_count, 5);
  expect_relative(a.modes.weighted.values[5], 2.0 * kBond * (1.0 / kMass1 + 1.0 / kMass2), 1e-12, "omega^2");
  EXPECT_EQ(a.summary.certificate.verdict, "local minimum");
}

// Water-like XY2 at its equilibrium: bonds 2 Kb (r - r0)^2 / 2 around r0, angle
// 2 Ka (theta - theta0)^2 / 2.  The non-zero eigenvalues of the mass-weighted
// Hessian are those of Wilson's G F in the symmetry coordinates (r1 + r2)/sqrt2,
// theta (A1) and (r1 - r2)/sqrt2 (B2), with mu = 1/mass; with every mu = 1 they
// are those of the Hessian itself.
std::vector<double> xy2_eigenvalues(double mu_x, double mu_y, double kr, double ka, double r, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double g11 = mu_y + mu_x * (1.0 + c);
  const double g12 = -std::sqrt(2.0) * mu_x * s / r;
  const double g22 = 2.0 * (mu_y + mu_x * (1.0 - c)) / (r * r);
  const double trace = g11 * kr + g22 * ka;
  const double det = kr * ka * (g11 * g22 - g12 * g12);
  const double root = std::sqrt(trace * trace - 4.0 * det);
  std::vector<double> values{0.5 * (trace - root), 0.5 * (trace + root), kr * (mu_y + mu_x * (1.0 - c))};
  std::sort(values.begin(), values.end());
  return values;
}

TEST_F(MoleculeModes, TriatomicMatchesTheGFMethodAndADenseSolve) {
  const double kb = 450.0, r0 = 0.9572, ka = 55.0, theta0 = 104.52, mo = 15.999, mh = 1.008;
  const double half = theta0 * pi / 360.0;
  DataFile data;
  data.atom_types = 2;
  data.masses = {mo, mh};
  data.bond_coeffs = {{kb, r0}};
  data.angle_coeffs = {{ka, theta0}};
  data.add_atom(1, {0.0, 0.0, 0.0});
  data.add_atom(2, {r0 * std::cos(half), r0 * std::sin(half), 0.0});
  data.add_atom(2, {r0 * std::cos(half), -r0 * std::sin(half), 0.0});
  data.bonds = {{1, 1, 2}, {1, 1, 3}};
  data.angles = {{1, 2, 1, 3}};
  testing::write_case(Script{}, data);
  const ModesAnalysis a = testing::analyse();
  const double tolerance = a.summary.certificate.zero_tolerance;
  const std::vector<double> h = nonzero(a.modes.hessian.values, tolerance);
  const std::vector<double> w = nonzero(a.modes.weighted.values, tolerance);
  ASSERT_EQ(h.size(), 3u);
  ASSERT_EQ(w.size(), 3u);
  const double angle = theta0 * pi / 180.0;
  const std::vector<double> gf_h = xy2_eigenvalues(1.0, 1.0, 2.0 * kb, 2.0 * ka, r0, angle);
  const std::vector<double> gf_w = xy2_eigenvalues(1.0 / mo, 1.0 / mh, 2.0 * kb, 2.0 * ka, r0, angle);
  for (int k = 0; k < 3; ++k) {
    expect_relative(h[k], gf_h[k], 1e-10, "Hessian against GF");
    expect_relative(w[k], gf_w[k], 1e-10, "mass-weighted against GF");
  }

  // The same Hessian, assembled by the program and solved densely by another solver.
  const std::vector<double> dense = dense_matrix(testing::evaluate_case().point.hessian);
  const Eigen::Map<const Eigen::MatrixXd> matrix(dense.data(), 9, 9);
  const Eigen::VectorXd values = Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(matrix).eigenvalues();
  const std::vector<double> independent = nonzero({values.data(), values.data() + 9}, tolerance);
  ASSERT_EQ(independent.size(), 3u);
  for (int k = 0; k < 3; ++k) expect_relative(h[k], independent[k], 1e-12, "Hessian against a dense solve");
  EXPECT_EQ(a.summary.certificate.verdict, "local minimum");
}

TEST_F(MoleculeModes, PeriodicCrystalHasOnlyTheThreeTranslations) {
  // Face-centred cubic Lennard-Jones crystal, 2 x 2 x 2 cells, nearest
  // neighbours at 2^(1/6) sigma where the pair force vanishes, cut-off below
  // the second neighbours: every atom sits at a minimum of all its twelve
  // pairs, energy -6 epsilon per atom, and every diagonal 3 x 3 block of the
  // Hessian has the trace 12 V''(r) = 12 * 36 * 2^(2/3) epsilon / sigma^2.
  const double a = std::sqrt(2.0) * std::pow(2.0, 1.0 / 6.0);
  DataFile data;
  data.masses = {1.0};
  data.box = {0.0, 2.0 * a};
  const double basis[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k)
        for (const auto& b : basis) data.add_atom(1, {(i + b[0] + 0.25) * a, (j + b[1] + 0.25) * a, (k + b[2] + 0.25) * a});
  Script script;
  script.units = "lj";
  script.periodic = true;
  script.pair_cutoff = 1.4;
  script.pair_coeffs = {{1.0, 1.0}};
  testing::write_case(script, data);
  const ModesAnalysis all = testing::analyse(96);
  EXPECT_NEAR(all.summary.energy, -6.0 * 32, 1e-9);
  EXPECT_EQ(all.summary.rigid.count, 3);
  EXPECT_EQ(all.summary.certificate.zero_count, 3);
  EXPECT_EQ(all.summary.certificate.negative_count, 0);
  EXPECT_EQ(all.summary.certificate.verdict, "local minimum");
  double sum = 0.0;
  for (double v : all.modes.hessian.values) sum += v;
  expect_relative(sum, 32 * 12 * 36.0 * std::pow(2.0, 2.0 / 3.0), 1e-12, "trace");
  EXPECT_FALSE(all.summary.wavenumber_factor.has_value());  // reduced units
}

// The thirteen-atom icosahedron (centre and twelve vertices at radius R),
// with R at the minimum of the energy along the breathing motion: by symmetry
// the gradient of every atom is radial, so that minimum is a stationary point.
std::vector<Position> lennard_jones_icosahedron() {
  const double g = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<Position> unit{{0.0, 0.0, 0.0}};
  for (double s : {-1.0, 1.0})
    for (double t : {-g, g}) {
      unit.push_back({0.0, s, t});
      unit.push_back({s, t, 0.0});
      unit.push_back({t, 0.0, s});
    }
  const double norm = std::sqrt(1.0 + g * g);
  for (auto& p : unit)
    for (double& x : p) x /= norm;
  // Newton on dE/dR = sum over pairs of d V'(d R), V = 4 (d^-12 - d^-6).
  double radius = 1.1;
  for (int step = 0; step < 50; ++step) {
    double first = 0.0, second = 0.0;
    for (std::size_t i = 0; i < unit.size(); ++i)
      for (std::size_t j = i + 1; j < unit.size(); ++j) {
        const double d = std::hypot(unit[i][0] - unit[j][0], unit[i][1] - unit[j][1], unit[i][2] - unit[j][2]);
        const double r = d * radius;
        first += d * (-48.0 * std::pow(r, -13) + 24.0 * std::pow(r, -7));
        second += d * d * (624.0 * std::pow(r, -14) - 168.0 * std::pow(r, -8));
      }
    radius -= first / second;
  }
  for (auto& p : unit)
    for (double& x : p) x *= radius;
  return unit;
}

DataFile cluster(const std::vector<Position>& sites) {
  DataFile data;
  data.masses = {1.0};
  for (const Position& p : sites) data.add_atom(1, p);
  return data;
}

Script cluster_script() {
  Script script;
  script.units = "lj";
  script.pair_cutoff = 5.0;
  script.pair_coeffs = {{1.0, 1.0}};
  script.gtol = "1.0e-8";
  return script;
}

TEST_F(MoleculeModes, LennardJonesIcosahedronIsAMinimumWithSixZeroModes) {
  testing::write_case(cluster_script(), cluster(lennard_jones_icosahedron()));
  const ModesAnalysis a = testing::analyse();
  EXPECT_NEAR(a.summary.energy, -44.326801, 1e-6);  // the known minimum energy of the cluster
  EXPECT_LT(a.summary.certificate.gradient_norm, 1e-10);
  EXPECT_EQ(a.summary.certificate.zero_count, 6);
  EXPECT_EQ(a.summary.certificate.negative_count, 0);
  EXPECT_EQ(a.summary.certificate.verdict, "local minimum");
  // Icosahedral symmetry: the lowest vibration is fivefold.
  const std::vector<double>& h = a.modes.hessian.values;
  for (int k = 7; k < 11; ++k) expect_relative(h[k], h[6], 1e-9, "fivefold lowest vibration");
  EXPECT_GT(h[11] - h[6], 1.0);
}

TEST_F(MoleculeModes, TorsionAtItsMaximumIsASaddleOfIndexOne) {
  // Four atoms with bonds and angles at rest and a dihedral K (1 - cos 2 phi)
  // at phi = 90 degrees, its maximum: the Hessian in internal coordinates is
  // diag(2Kb, 2Kb, 2Kb, 2Ka, 2Ka, -4K), so exactly one negative eigenvalue.
  const double r0 = 1.5, theta = 110.0 * pi / 180.0;
  DataFile data;
  data.masses = {12.011};
  data.bond_coeffs = {{300.0, r0}};
  data.angle_coeffs = {{60.0, 110.0}};
  data.dihedral_coeffs = {{2.0, -1.0, 2.0}};
  data.add_atom(1, {r0 * std::cos(theta), r0 * std::sin(theta), 0.0});
  data.add_atom(1, {0.0, 0.0, 0.0});
  data.add_atom(1, {r0, 0.0, 0.0});
  data.add_atom(1, {r0 - r0 * std::cos(theta), 0.0, r0 * std::sin(theta)});
  data.bonds = {{1, 1, 2}, {1, 2, 3}, {1, 3, 4}};
  data.angles = {{1, 1, 2, 3}, {1, 2, 3, 4}};
  data.dihedrals = {{1, 1, 2, 3, 4}};
  testing::write_case(Script{}, data);
  const ModesAnalysis a = testing::analyse();
  EXPECT_LT(a.summary.certificate.gradient_norm, 1e-10);
  EXPECT_EQ(a.summary.certificate.negative_count, 1);
  EXPECT_EQ(a.summary.certificate.zero_count, 6);
  EXPECT_EQ(a.summary.certificate.verdict, "saddle point of index 1");
  EXPECT_LT(a.modes.weighted.values[0], 0.0);  // an imaginary frequency in the mass-weighted problem too
}

TEST_F(MoleculeModes, RigidBodyEigenvaluesStayWithinTheToleranceAwayFromAStationaryPoint) {
  // The perturbed icosahedron: a gradient of order one, and still six
  // eigenvalues within 2 sqrt(3) ||g|| / sqrt(I) of zero.
  std::vector<Position> sites = lennard_jones_icosahedron();
  for (std::size_t i = 0; i < sites.size(); ++i) sites[i][i % 3] += 0.03 * std::cos(1.0 + i);
  testing::write_case(cluster_script(), cluster(sites));
  const ModesAnalysis a = testing::analyse();
  EXPECT_GT(a.summary.certificate.gradient_norm, 0.1);
  EXPECT_GE(a.summary.certificate.zero_count, 6);
  EXPECT_EQ(a.summary.certificate.verdict.rfind("not a stationary point (gradient norm ", 0), 0u);
}

}  // namespace
}  // namespace kelbrix
