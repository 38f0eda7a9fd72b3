// Counting, tolerance and verdict of the certificate; the rigid-body modes a
// system is expected to have.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modes/certificate.h"

namespace kelbrix {
namespace {

// Checks how a list of eigenvalues is sorted into negative, zero and positive, and how many zeros
// rigid motion accounts for. Hand-written spectra go straight into certify, so no solver takes
// part, while rigid_body_modes gets a few atoms whose moments can be worked out by hand. The two
// halves meet in RigidBodyModes, whose rotation moment scales the gradient's share of the zero
// tolerance. This constant stands for a system without rotations, where the gradient adds nothing.
const RigidBodyModes kNoRotations{3, "periodic box: translations", 0.0};

TEST(Certificate, CountsAndVerdicts) {
  struct Case {
    const char* name;
    double gradient;
    std::vector<double> eigenvalues;
    // Number of eigenvalues the whole matrix has; the list above may hold just the lowest few.
    int dimension;
    int zero;
    int negative;
    int lowest_nonzero;  // -1: none
    // A count is final once a higher class of eigenvalue follows in the list, or the list holds
    // all the matrix has. {-3, -2, 0} of 30 settles two negatives, but more zeros could follow;
    // {-1, -0.5, -0.1} of 3 leaves nothing to come.
    bool zeros_complete;
    bool negatives_complete;
    const char* verdict;
  };
  // ||H||inf = 1000: zero tolerance 1e-5 + 1e-12.
  const Case cases[] = {
      {"minimum", 1e-7, {-3e-6, 0.0, 2e-6, 0.5, 1.0}, 30, 3, 0, 3, true, true, "local minimum"},
      {"saddle", 1e-7, {-2.0, -1e-6, 0.0, 4.0}, 30, 2, 1, 0, true, true, "saddle point of index 1"},
      {"index two", 0.0, {-2.0, -0.5, 0.0, 1.0}, 30, 1, 2, 0, true, true, "saddle point of index 2"},
      {"all negative", 0.0, {-3.0, -2.0, -1.0}, 30, 0, 3, 0, false, false, "saddle point of index at least 3"},
      {"ends on zero", 0.0, {-3.0, -2.0, 0.0}, 30, 1, 2, 0, false, true, "saddle point of index 2"},
      {"all zero", 0.0, {0.0, 1e-6}, 30, 2, 0, -1, false, true, "local minimum"},
      {"all of them", 0.0, {-1.0, -0.5, -0.1}, 3, 0, 3, 0, true, true, "saddle point of index 3"},
      {"moving", 2.5e-3, {0.0, 1.0}, 30, 1, 0, 1, true, true,
       "not a stationary point (gradient norm 2.50e-03 above 1.00e-04)"},
      {"not a number", NAN, {0.0, 1.0}, 30, 1, 0, 1, true, true,
       "not a stationary point (gradient norm nan above 1.00e-04)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Certificate certificate = certify(c.gradient, 1e-4, 1000.0, kNoRotations, c.eigenvalues, c.dimension);
    EXPECT_EQ(certificate.zero_count, c.zero);
    EXPECT_EQ(certificate.negative_count, c.negative);
    EXPECT_EQ(certificate.lowest_nonzero_mode.value_or(-1), c.lowest_nonzero);
    EXPECT_EQ(certificate.zero_count_complete, c.zeros_complete);
    EXPECT_EQ(certificate.negative_count_complete, c.negatives_complete);
    EXPECT_EQ(certificate.verdict, c.verdict);
  }
}

TEST(Certificate, GradientWidensTheToleranceOnlyWhereRotationsAreRigid) {
  const RigidBodyModes rotating{6, "open box: translations and rotations", 4.0};
  // The moment 4 gives sqrt(I) = 2, so the gradient adds 2 * 1.732 * 0.01 / 2 = 0.0173, far more
  // than the 1e-5 from the matrix norm.
  EXPECT_DOUBLE_EQ(zero_tolerance(1000.0, 0.01, rotating), 1e-5 + 2.0 * std::sqrt(3.0) * 0.01 / 2.0 + 1e-12);
  EXPECT_DOUBLE_EQ(zero_tolerance(1000.0, 0.01, kNoRotations), 1e-5 + 1e-12);
  EXPECT_DOUBLE_EQ(zero_tolerance(0.0, 0.0, kNoRotations), 1e-12);
}

struct Atoms {
  MolecularSystem system;
  RunSettings settings;
  explicit Atoms(const std::vector<std::array<double, 3>>& positions) {
    system.atom_count = static_cast<int>(positions.size());
    system.atoms = Table(system.atom_count, atom_column::count);
    // Table rows count atoms from 1, the vector from 0.
    for (int a = 1; a <= system.atom_count; ++a)
      for (int k = 0; k < 3; ++k) system.atoms(a, atom_column::x + k) = positions[a - 1][k];
  }
};

TEST(RigidBodyModes, DependOnTheBoxAndTheShape) {
  const std::vector<std::array<double, 3>> bent{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Multiples 0.3 and -0.1 of (1, 2, 3): a line along no axis, where rounding can leave a tiny
  // moment instead of an exact zero.
  const std::vector<std::array<double, 3>> line{{0, 0, 0}, {0.3, 0.6, 0.9}, {-0.1, -0.2, -0.3}};
  struct Case {
    std::vector<std::array<double, 3>> positions;
    bool periodic, pair;
    int count;
  };
  const Case cases[] = {
      {bent, false, false, 6}, {bent, false, true, 6}, {bent, true, false, 6},  // images only meet with the pair term on
      {bent, true, true, 3}, {line, false, true, 5}, {{{1, 2, 3}}, false, false, 3},
      {{{0, 0, 0}, {0, 0, 1}}, false, false, 5},
  };
  for (const Case& c : cases) {
    Atoms atoms(c.positions);
    atoms.settings.periodic = c.periodic;
    atoms.settings.pair_enabled = c.pair;
    EXPECT_EQ(rigid_body_modes(atoms.system, atoms.settings).count, c.count)
        << c.positions.size() << " atoms, periodic " << c.periodic << ", pair " << c.pair;
  }
}

TEST(RigidBodyModes, SmallestMomentAboutAnAxisThroughTheCentroid) {
  // A square of side 2 in the xy-plane: moments 4 about x and y, 8 about z.
  Atoms square({{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}});
  EXPECT_NEAR(rigid_body_modes(square.system, square.settings).rotation_moment, 4.0, 1e-12);
  // Two atoms 2 apart: moment 2 about either axis across the line.
  Atoms pair({{0, 0, 0}, {0, 0, 2}});
  // The centroid is at z = 1, so each atom adds 1 squared; about the first atom the sum would be
  // 4. The zero moment about the line itself has to be passed over.
  EXPECT_NEAR(rigid_body_modes(pair.system, pair.settings).rotation_moment, 2.0, 1e-12);
}

}  // namespace
}  // namespace kelbrix
