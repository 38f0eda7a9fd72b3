// The minimizer's view of the mesh sum in a periodic box: gradients without
// their mean per axis and the Hessian P H P on the plane of fixed mean
// position.
#include "minimize/fixed_mean_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kspace/scattered_charges.h"

namespace kelbrix {
namespace {

RunSettings mesh_in_periodic_box() {
  RunSettings s;
  s.periodic = true;
  s.pair_style.coulomb_constant = 332.06371;
  s.kspace.style = KspaceStyle::ewald;
  s.kspace.mesh_requested = true;
  s.kspace.g = 0.4;
  s.kspace.mesh = {10, 12, 14};
  s.kspace.order = 5;
  return s;
}

TEST(FixedMeanPosition, HeldForTheMeshInAPeriodicBoxOnly) {
  RunSettings mesh = mesh_in_periodic_box();
  EXPECT_TRUE(holds_mean_position(mesh));
  RunSettings ewald = mesh;
  ewald.kspace.mesh_requested = false;  // the Ewald sum is invariant itself
  EXPECT_FALSE(holds_mean_position(ewald));
  RunSettings open = mesh;
  open.periodic = false;
  EXPECT_FALSE(holds_mean_position(open));
}

// The product on the plane against the projection of the whole product:
// P H P v for a v with a mean, projected first.  Its rows added piece by
// piece, as the solver's threads ask for them.
TEST(FixedMeanPosition, MeshProductIsTheProjectedProductOnThePlane) {
  const MolecularSystem system = testing_kspace::charges_in({9.0, 10.0, 11.0}, 7, true);
  const RunSettings settings = mesh_in_periodic_box();
  ReciprocalSum sum;
  sum.evaluate_at(system, settings);
  const int n = 21;
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = std::sin(0.9 * i + 0.2) + 0.3 * (i % 3);
  remove_mean_per_axis(v);

  std::vector<double> expected(n);
  sum.product(v.data(), expected.data());
  double shift_of_mean = 0.0;
  for (int c = 0; c < 3; ++c) {
    double mean = 0.0;
    for (int a = 0; a < 7; ++a) mean += expected[static_cast<std::size_t>(3 * a + c)] / 7.0;
    shift_of_mean = std::max(shift_of_mean, std::fabs(mean));
  }
  ASSERT_GT(shift_of_mean, 1e-9);  // the mesh breaks the invariance: the projection matters
  remove_mean_per_axis(expected);

  MeanFreeMeshProduct product;
  product.capture(sum, n);
  std::vector<double> y(n, 0.0);
  ThreadTeam one(1);
  for (const IndexRange rows : {IndexRange{0, 5}, IndexRange{5, 13}, IndexRange{13, 21}}) {
    product.add_product(one, 0, v.data(), y.data(), rows);
  }
  double largest = 0.0;
  for (double e : expected) largest = std::max(largest, std::fabs(e));
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(y[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], 1e-12 * largest) << i;
  }
}

TEST(FixedMeanPosition, GradientLosesItsMeanPerAxis) {
  std::vector<double> g{1.0, 2.0, 3.0, 3.0, -2.0, 0.5};
  remove_mean_per_axis(g);
  const std::vector<double> expected{-1.0, 2.0, 1.25, 1.0, -2.0, -1.25};
  for (std::size_t i = 0; i < g.size(); ++i) EXPECT_DOUBLE_EQ(g[i], expected[i]) << i;
}

}  // namespace
}  // namespace kelbrix
