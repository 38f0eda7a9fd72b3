// The reciprocal-space sum: its gradient and Hessian-vector product are the
// derivatives of its energy, and no result depends on the thread count.
#include "kspace/reciprocal_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "parallel/thread_team.h"
#include "scattered_charges.h"

namespace kelbrix {
namespace {

struct Box {
  std::array<double, 3> length;
  double g;
  std::array<int, 3> kmax;
};

MolecularSystem charges_in(const Box& box, int count, bool neutral) {
  return testing_kspace::charges_in(box.length, count, neutral);
}

RunSettings ewald(const Box& box) {
  RunSettings s;
  s.pair_style.coulomb_constant = 332.06371;
  s.kspace.style = KspaceStyle::ewald;
  s.kspace.g = box.g;
  s.kspace.kmax = box.kmax;
  return s;
}

class ReciprocalDerivatives : public ::testing::TestWithParam<std::tuple<Box, bool>> {};

TEST_P(ReciprocalDerivatives, GradientAndProductAreFiniteDifferences) {
  const auto& [box, neutral] = GetParam();
  testing_kspace::expect_exact_derivatives<ReciprocalSum>(
      charges_in(box, 6, neutral), ewald(box), [](double fd, double) { return 1e-6 * (1.0 + std::fabs(fd)); });
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, ReciprocalDerivatives,
    ::testing::Values(std::make_tuple(Box{{10.0, 10.0, 10.0}, 0.35, {5, 5, 5}}, true),
                      std::make_tuple(Box{{10.0, 10.0, 10.0}, 0.35, {5, 5, 5}}, false),
                      std::make_tuple(Box{{7.0, 11.0, 15.5}, 0.4, {4, 6, 9}}, true),
                      std::make_tuple(Box{{7.0, 11.0, 15.5}, 0.4, {4, 6, 9}}, false)));

// Translating every charge by one vector changes nothing: the gradient sums to
// zero and H applied to a uniform translation vanishes.
TEST(ReciprocalSum, TranslationsCostNothing) {
  const Box box{{8.0, 9.0, 12.0}, 0.45, {5, 5, 7}};
  const MolecularSystem s = charges_in(box, 7, false);
  ReciprocalSum sum;
  sum.evaluate_at(s, ewald(box));
  std::vector<double> g(21, 0.0);
  sum.add_gradient(g);
  std::vector<double> t(21), ht(21);
  for (int i = 0; i < 21; ++i) t[static_cast<std::size_t>(i)] = i % 3 == 1 ? 1.0 : 0.0;
  sum.product(t.data(), ht.data());
  double scale = 0.0;
  for (double x : g) scale = std::max(scale, std::fabs(x));
  for (int k = 0; k < 3; ++k) {
    double total = 0.0;
    for (int a = 0; a < 7; ++a) total += g[static_cast<std::size_t>(3 * a + k)];
    EXPECT_NEAR(total, 0.0, 1e-12 * scale);
  }
  for (double x : ht) EXPECT_NEAR(x, 0.0, 1e-10 * scale);
}

// A product added row range by row range, as the inner solver's threads ask
// for it, equals the whole product.
TEST(ReciprocalSum, ProductByRowsEqualsTheWholeProduct) {
  const Box box{{9.0, 9.0, 9.0}, 0.4, {4, 4, 4}};
  const MolecularSystem s = charges_in(box, 5, true);
  ReciprocalSum sum;
  sum.evaluate_at(s, ewald(box));
  std::vector<double> v(15), whole(15), pieces(15, 1.0);
  for (int i = 0; i < 15; ++i) v[static_cast<std::size_t>(i)] = 0.1 * i - 0.7;
  sum.product(v.data(), whole.data());
  ThreadTeam one(1);
  for (const IndexRange rows : {IndexRange{0, 4}, IndexRange{4, 11}, IndexRange{11, 15}}) {
    sum.add_product(one, 0, v.data(), pieces.data(), rows);
  }
  for (int i = 0; i < 15; ++i) EXPECT_DOUBLE_EQ(pieces[static_cast<std::size_t>(i)], whole[static_cast<std::size_t>(i)] + 1.0);
}

// Energy, gradient and product have the same bits at one and two threads.
TEST(ReciprocalSum, ThreadCountChangesNoBit) {
  const Box box{{14.0, 15.0, 16.0}, 0.3, {7, 7, 8}};
  testing_kspace::expect_same_bits_on_threads<ReciprocalSum>(charges_in(box, 60, true), ewald(box), 2, 60 * 1000);
}

}  // namespace
}  // namespace kelbrix
