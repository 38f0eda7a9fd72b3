// The mesh sum: its gradient and Hessian-vector product are the derivatives
// of the mesh energy itself, the energy approaches the Ewald sum within the
// mesh's estimated error, and no result depends on the thread count.
#include "kspace/mesh_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kspace/mesh_influence.h"
#include "kspace/mesh_parameters.h"
#include "kspace/reciprocal_sum.h"
#include "parallel/thread_team.h"
#include "scattered_charges.h"

namespace kelbrix {
namespace {

constexpr double kCoulomb = 332.06371;

struct MeshCase {
  std::array<double, 3> length;
  double g;
  std::array<int, 3> mesh;
  int order;
  bool neutral;
};

RunSettings mesh_settings(double g, const std::array<int, 3>& mesh, int order) {
  RunSettings s;
  s.pair_style.coulomb_constant = kCoulomb;
  s.kspace.style = KspaceStyle::ewald;
  s.kspace.mesh_requested = true;
  s.kspace.g = g;
  s.kspace.mesh = mesh;
  s.kspace.order = order;
  return s;
}

using testing_kspace::charges_in;
constexpr auto energy_at = &testing_kspace::energy_at<MeshSum>;
constexpr auto gradient_at = &testing_kspace::gradient_at<MeshSum>;

class MeshDerivatives : public ::testing::TestWithParam<MeshCase> {};

TEST_P(MeshDerivatives, GradientAndProductAreFiniteDifferencesOfTheMeshEnergy) {
  const MeshCase& c = GetParam();
  // (The mesh fixes a frame: unlike the Ewald sum, a uniform translation
  // changes the mesh energy slightly.)
  testing_kspace::expect_exact_derivatives<MeshSum>(charges_in(c.length, 7, c.neutral),
                                                    mesh_settings(c.g, c.mesh, c.order),
                                                    [](double, double largest_g) { return 1e-6 * largest_g; });
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshDerivatives,
                         ::testing::Values(MeshCase{{10.0, 10.0, 10.0}, 0.35, {12, 12, 12}, 5, true},
                                           MeshCase{{10.0, 10.0, 10.0}, 0.35, {12, 12, 12}, 5, false},
                                           MeshCase{{7.0, 11.0, 15.5}, 0.4, {8, 10, 16}, 3, true},
                                           MeshCase{{7.0, 11.0, 15.5}, 0.4, {9, 12, 16}, 4, false},
                                           MeshCase{{7.0, 11.0, 15.5}, 0.4, {10, 16, 20}, 7, false},
                                           MeshCase{{6.0, 6.0, 9.0}, 0.5, {5, 6, 9}, 6, true},
                                           MeshCase{{8.0, 8.0, 8.0}, 0.3, {6, 6, 6}, 2, true}));

// A product added row range by row range, as the inner solver's threads ask
// for it, equals the whole product.
TEST(MeshSum, ProductByRowsEqualsTheWholeProduct) {
  const MolecularSystem s = charges_in({9.0, 9.0, 9.0}, 5, true);
  MeshSum sum;
  sum.evaluate_at(s, mesh_settings(0.4, {10, 10, 10}, 5));
  std::vector<double> v(15), whole(15), pieces(15, 1.0);
  for (int i = 0; i < 15; ++i) v[static_cast<std::size_t>(i)] = 0.1 * i - 0.7;
  sum.product(v.data(), whole.data());
  ThreadTeam one(1);
  for (const IndexRange rows : {IndexRange{0, 4}, IndexRange{4, 11}, IndexRange{11, 15}}) {
    sum.add_product(one, 0, v.data(), pieces.data(), rows);
  }
  for (int i = 0; i < 15; ++i) EXPECT_DOUBLE_EQ(pieces[static_cast<std::size_t>(i)], whole[static_cast<std::size_t>(i)] + 1.0);
}

// The mesh energy and forces against a converged Ewald sum at the same g:
// the force error is of the size the estimate says, the energy close.
struct AccuracyCase {
  std::array<double, 3> length;
  int order;
  double accuracy;
};

class MeshAgainstEwald : public ::testing::TestWithParam<AccuracyCase> {};

TEST_P(MeshAgainstEwald, ErrorsAreOfTheEstimatedSize) {
  const AccuracyCase& c = GetParam();
  const int count = 120;
  const MolecularSystem s = charges_in(c.length, count, true);
  double sum_q2 = 0.0;
  int charged = 0;
  for (int a = 1; a <= count; ++a) {
    const double q = s.wrapped_atoms(a, atom_column::charge);
    sum_q2 += q * q;
    charged += q != 0.0;
  }
  const double g = 0.35;
  const MeshChoice choice = choose_mesh(c.accuracy, kCoulomb, g, charged, sum_q2, c.length, c.order, {0, 0, 0});
  ASSERT_LE(choice.error, c.accuracy * kCoulomb);
  RunSettings ewald = mesh_settings(g, choice.mesh, c.order);
  ewald.kspace.mesh_requested = false;
  ewald.kspace.kmax = {30, 30, 30};
  ReciprocalSum reference;
  reference.evaluate_at(s, ewald);
  std::vector<double> exact(3 * count, 0.0);
  reference.add_gradient(exact);
  const std::vector<double> mesh = gradient_at(s, mesh_settings(g, choice.mesh, c.order));
  double squares = 0.0;
  for (int a = 0; a < count; ++a) {
    for (int k = 0; k < 3; ++k) {
      const double d = mesh[static_cast<std::size_t>(3 * a + k)] - exact[static_cast<std::size_t>(3 * a + k)];
      squares += d * d;
    }
  }
  const double rms = std::sqrt(squares / charged);
  // The estimate is a root mean square over random positions: within a factor of two here.
  EXPECT_LT(rms, 1.5 * choice.error);
  EXPECT_GT(rms, 0.3 * choice.error);
  const double e = energy_at(s, mesh_settings(g, choice.mesh, c.order));
  EXPECT_NEAR(e, reference.energy(), choice.error * std::sqrt(static_cast<double>(charged)));
}

INSTANTIATE_TEST_SUITE_P(Boxes, MeshAgainstEwald,
                         ::testing::Values(AccuracyCase{{12.0, 12.0, 12.0}, 5, 1e-4},
                                           AccuracyCase{{12.0, 12.0, 12.0}, 5, 1e-6},
                                           AccuracyCase{{10.0, 13.0, 17.0}, 3, 1e-5},
                                           AccuracyCase{{10.0, 13.0, 17.0}, 7, 1e-6},
                                           AccuracyCase{{10.0, 13.0, 17.0}, 2, 1e-3},
                                           AccuracyCase{{10.0, 13.0, 17.0}, 3, 1e-3},
                                           AccuracyCase{{10.0, 13.0, 17.0}, 4, 1e-5},
                                           AccuracyCase{{10.0, 13.0, 17.0}, 6, 1e-5},
                                           AccuracyCase{{10.0, 13.0, 17.0}, 5, 1e-3}));

// Rock salt, 64 ions of charge +-1 a unit apart: real-space, mesh and self
// energies together give the Madelung constant.
TEST(MeshSum, RockSaltGivesTheMadelungConstant) {
  const int cells = 4;
  const int count = cells * cells * cells;
  const double length = cells;
  MolecularSystem s = charges_in({length, length, length}, count, true);
  int a = 1;
  for (int x = 0; x < cells; ++x) {
    for (int y = 0; y < cells; ++y) {
      for (int z = 0; z < cells; ++z, ++a) {
        s.wrapped_atoms(a, atom_column::x) = x + 0.25;  // off the mesh points
        s.wrapped_atoms(a, atom_column::y) = y + 0.25;
        s.wrapped_atoms(a, atom_column::z) = z + 0.25;
        s.wrapped_atoms(a, atom_column::charge) = (x + y + z) % 2 == 0 ? 1.0 : -1.0;
      }
    }
  }
  const double g = 2.0;
  double real_space = 0.0;  // pairs within the minimum image; erfc(g L / 2) < 1e-7
  for (int i = 1; i <= count; ++i) {
    for (int j = i + 1; j <= count; ++j) {
      double r2 = 0.0;
      for (int k = 0; k < 3; ++k) {
        double d = s.wrapped_atoms(i, atom_column::x + k) - s.wrapped_atoms(j, atom_column::x + k);
        d -= length * std::round(d / length);
        r2 += d * d;
      }
      const double r = std::sqrt(r2);
      real_space += s.wrapped_atoms(i, atom_column::charge) * s.wrapped_atoms(j, atom_column::charge) *
                    std::erfc(g * r) / r;
    }
  }
  const double self = -g / std::sqrt(M_PI) * count;
  for (int order : {5, 7}) {
    const double accuracy = 1e-6;
    const MeshChoice choice = choose_mesh(accuracy, 1.0, g, count, count, s.box_length, order, {0, 0, 0});
    RunSettings settings = mesh_settings(g, choice.mesh, order);
    settings.pair_style.coulomb_constant = 1.0;
    const double total = real_space + energy_at(s, settings) + self;
    ASSERT_LE(choice.error, accuracy);
    EXPECT_NEAR(-2.0 * total / count, 1.7475645946, 1e-7) << order;
  }
}

// Energy, gradient and product have the same bits at one and three threads.
TEST(MeshSum, ThreadCountChangesNoBit) {
  testing_kspace::expect_same_bits_on_threads<MeshSum>(charges_in({14.0, 15.0, 16.0}, 200, true),
                                                       mesh_settings(0.3, {15, 16, 18}, 5), 3, 200 * 125);
}

// The chosen mesh meets the accuracy with sizes of small prime factors, and
// the next smaller candidate along the longest axis does not.
TEST(MeshChoice, SmallestSmoothMeshThatMeetsTheAccuracy) {
  const std::array<double, 3> box{20.0, 25.0, 40.0};
  const MeshChoice choice = choose_mesh(1e-5, kCoulomb, 0.3, 500, 400.0, box, 5, {0, 0, 0});
  EXPECT_LE(choice.error, 1e-5 * kCoulomb);
  for (int n : choice.mesh) EXPECT_EQ(smooth_size(n), n);
  std::array<int, 3> smaller = choice.mesh;
  for (int& n : smaller) {
    do --n;
    while (smooth_size(n) != n);
  }
  EXPECT_GT(mesh_force_error(MeshShape{smaller, box, 5}, 0.3, kCoulomb, 500, 400.0), 1e-5 * kCoulomb);
  const MeshChoice asked = choose_mesh(1e-5, kCoulomb, 0.3, 500, 400.0, box, 5, {8, 9, 10});
  EXPECT_EQ(asked.mesh, (std::array<int, 3>{8, 9, 10}));
  EXPECT_GT(asked.error, choice.error);
}

}  // namespace
}  // namespace kelbrix
