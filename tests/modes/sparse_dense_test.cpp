// Sparse path against dense path on a periodic water-like liquid of 375 atoms
// (1,125 coordinates): flexible molecules on a lattice, turned every which way,
// Lennard-Jones between the oxygens.  The molecules are off their rest
// geometry, so the lowest eigenvalues are negative and the shift must go
// below them.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modes/atom_masses.h"
#include "modes/lowest_modes.h"
#include "modes/modes_fixtures.h"
#include "modes/symmetric_rows.h"

namespace kelbrix {
namespace {

using testing::DataFile;

// 5 x 5 x 5 molecules 3.1 Angstrom apart; the H-O-H plane of molecule m
// turned by angles from the golden ratio.
DataFile liquid() {
  const int side = 5;
  const double spacing = 3.1, bond = 0.9572, half = 52.26 * M_PI / 180.0;
  DataFile data;
  data.box = {0.0, side * spacing};
  data.atom_types = 2;
  data.masses = {15.999, 1.008};
  data.bond_coeffs = {{450.0, 1.0}};
  data.angle_coeffs = {{55.0, 109.47}};
  testing::add_turned_waters(data, side, spacing, bond, half);
  return data;
}

class SparseAgainstDense : public testing::TempDirectoryTest {};

void expect_same_values(const Eigenpairs& sparse, const Eigenpairs& dense, double scale, const char* what) {
  ASSERT_EQ(sparse.count(), dense.count()) << what;
  for (int k = 0; k < dense.count(); ++k) {
    EXPECT_NEAR(sparse.values[k], dense.values[k], 1e-8 * std::fabs(dense.values[k]) + 1e-12 * scale)
        << what << " " << k;
  }
}

testing::EvaluatedCase evaluated_liquid() {
  testing::Script script;
  script.periodic = true;
  script.pair_cutoff = 6.0;
  script.pair_types = 2;
  script.pair_coeffs = {{0.1553, 3.166}, {0.0, 1.0}, {0.0, 1.0}};
  testing::write_case(script, liquid());
  return testing::evaluate_case();
}

TEST_F(SparseAgainstDense, LowestTwentyAgreeOnALiquid) {
  const testing::EvaluatedCase evaluated = evaluated_liquid();
  const PointEvaluation& point = evaluated.point;
  ASSERT_EQ(point.hessian.n, 1125);

  const std::vector<double> scale = inverse_sqrt_masses(evaluated.system);
  const LowestModes dense = lowest_modes(point.hessian, scale, 20, EigenPath::dense);
  const LowestModes sparse = lowest_modes(point.hessian, scale, 20, EigenPath::sparse);
  ASSERT_LT(dense.hessian.values[0], 0.0);
  ASSERT_LT(dense.weighted.values[0], 0.0);
  expect_same_values(sparse.hessian, dense.hessian, infinity_norm(point.hessian), "H");
  expect_same_values(sparse.weighted, dense.weighted, infinity_norm(scaled_symmetrically(point.hessian, scale)),
                     "M^-1/2 H M^-1/2");
  EXPECT_LT(sparse.hessian_report.shift, dense.hessian.values[0]);
  EXPECT_LT(sparse.weighted_report.shift, dense.weighted.values[0]);
}

// Every fill-reducing ordering factors the same matrix: only the factor's size
// and time differ, not the eigenvalues beyond the solver's tolerance.
TEST_F(SparseAgainstDense, EveryOrderingAgreesWithTheDenseSolver) {
  const testing::EvaluatedCase evaluated = evaluated_liquid();
  const PointEvaluation& point = evaluated.point;
  const std::vector<double> scale = inverse_sqrt_masses(evaluated.system);
  const LowestModes dense = lowest_modes(point.hessian, scale, 12, EigenPath::dense);
  const double norm = infinity_norm(point.hessian);
  for (const FillOrdering ordering : {FillOrdering::amd, FillOrdering::nested_dissection}) {
    const LowestModes sparse = lowest_modes(point.hessian, scale, 12, EigenPath::sparse, ordering);
    expect_same_values(sparse.hessian, dense.hessian, norm, "H");
    EXPECT_GT(sparse.hessian_report.factor_entries, 0);
  }
}

// With one mass for every atom the mass-weighted pairs come from those of H,
// without a second factorization, and still agree with the dense solver on
// the scaled matrix.
TEST_F(SparseAgainstDense, OneMassNeedsNoSecondSolve) {
  const testing::EvaluatedCase evaluated = evaluated_liquid();
  const PointEvaluation& point = evaluated.point;
  const std::vector<double> scale(static_cast<std::size_t>(point.hessian.n), 1.0 / std::sqrt(12.011));
  const LowestModes dense = lowest_modes(point.hessian, scale, 20, EigenPath::dense);
  const LowestModes sparse = lowest_modes(point.hessian, scale, 20, EigenPath::sparse);
  EXPECT_TRUE(sparse.weighted_from_hessian);
  EXPECT_EQ(sparse.weighted_report.factorizations, 0);
  EXPECT_GT(sparse.hessian_report.factorizations, 0);
  expect_same_values(sparse.weighted, dense.weighted, infinity_norm(scaled_symmetrically(point.hessian, scale)),
                     "M^-1/2 H M^-1/2");
  EXPECT_EQ(sparse.weighted.vectors, sparse.hessian.vectors);
  EXPECT_DOUBLE_EQ(sparse.weighted.values[5], sparse.hessian.values[5] / 12.011);
}

// Masses that differ, even in one atom, need their own solve.
TEST_F(SparseAgainstDense, DifferentMassesAreSolvedForThemselves) {
  const testing::EvaluatedCase evaluated = evaluated_liquid();
  const PointEvaluation& point = evaluated.point;
  std::vector<double> scale(static_cast<std::size_t>(point.hessian.n), 1.0);
  scale.back() = 0.5;
  const LowestModes dense = lowest_modes(point.hessian, scale, 8, EigenPath::dense);
  const LowestModes sparse = lowest_modes(point.hessian, scale, 8, EigenPath::sparse);
  EXPECT_FALSE(sparse.weighted_from_hessian);
  EXPECT_GT(sparse.weighted_report.factorizations, 0);
  expect_same_values(sparse.weighted, dense.weighted, infinity_norm(scaled_symmetrically(point.hessian, scale)),
                     "M^-1/2 H M^-1/2");
}

}  // namespace
}  // namespace kelbrix
