// End to end: a perturbed thirteen-atom Lennard-Jones icosahedron minimizes back
// to the known minimum energy.

#include <gtest/gtest.h>

#include "driver_test_systems.h"
#include "forcefield/evaluation.h"
#include "minimize_test_support.h"

namespace kelbrix {
namespace {

class LennardJonesCluster : public testing::InTempDir {};

TEST_F(LennardJonesCluster, PerturbedIcosahedronReturnsToItsMinimum) {
  testing::DriverCase c = testing::lennard_jones_cluster(1.0, 0.05);
  const testing::DriverRun run = run_driver(c);
  EXPECT_NE(run.console.find(" CONVERGENCE: GTOL TEST SATISFIED"), std::string::npos);
  EXPECT_LE(c.progress.norm_grad, c.limits.GTOL) << run.console;
  EXPECT_GT(c.progress.E0, -44.0);  // the start is clearly off the minimum
  // The atom tables hold the final iterate.
  EXPECT_NEAR(evaluate_energy(c.system, c.settings), -44.326801, 1e-6);
}

}  // namespace
}  // namespace kelbrix
