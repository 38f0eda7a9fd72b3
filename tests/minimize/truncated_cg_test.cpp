#include "minimize/truncated_cg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "minimize_test_support.h"

namespace kelbrix {
namespace {

using testing::rows_from_dense;

double norm(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x * x;
  return std::sqrt(sum);
}

struct Solve {
  CgResult result;
  std::vector<double> s;
};

Solve solve(const std::vector<std::vector<double>>& a, const std::vector<double>& g, double delta,
            int m) {
  const CompressedRows rows = rows_from_dense(a);
  CgWorkspace work(static_cast<int>(g.size()));
  std::vector<double> s(g.size(), -7.0);
  const CgResult result = truncated_cg(rows, g, delta, m, work, s);
  return {result, s};
}

CgExit status(const Solve& solve) { return solve.result.exit; }

TEST(HessianProduct, DiagonalOnlyRowsGiveTheElementWiseProduct) {
  const CompressedRows rows = rows_from_dense({{2, 0, 0}, {0, -3, 0}, {0, 0, 0.5}});
  const std::vector<double> v{1.5, 2.0, -4.0};
  std::vector<double> y(3, 99.0);
  hessian_product(rows, v.data(), y.data());
  EXPECT_EQ(y, (std::vector<double>{3.0, -6.0, -2.0}));
}

TEST(HessianProduct, OffDiagonalEntriesServeBothTrianglesAndTheDotMatches) {
  const std::vector<std::vector<double>> a{{4, 1, 0, 2}, {1, 3, -1, 0}, {0, -1, 5, 0.5},
                                           {2, 0, 0.5, 1}};
  const CompressedRows rows = rows_from_dense(a);
  const std::vector<double> v{1, -2, 0.5, 3};
  std::vector<double> y(4);
  const double dot = hessian_product_dot(rows, v.data(), y.data());
  double expected_dot = 0.0;
  for (int i = 0; i < 4; ++i) {
    double expected = 0.0;
    for (int j = 0; j < 4; ++j) expected += a[i][j] * v[j];
    EXPECT_DOUBLE_EQ(y[i], expected);
    expected_dot += v[i] * y[i];
  }
  EXPECT_EQ(dot, expected_dot);  // same sum in the same order
}

TEST(TruncatedCg, FirstStepLeavingTheBallEndsOnTheBoundary) {
  const Solve r = solve({{1, 0}, {0, 1}}, {3, 4}, 1.0, 2);
  EXPECT_EQ(status(r), CgExit::step3);
  EXPECT_EQ(r.result.iterations, 1);
  EXPECT_DOUBLE_EQ(norm(r.s), 1.0);
  EXPECT_DOUBLE_EQ(r.s[0], -0.6);
  EXPECT_DOUBLE_EQ(r.s[1], -0.8);
}

TEST(TruncatedCg, ResidualTestInTheFirstIterationCountsNothing) {
  const Solve r = solve({{2, 0}, {0, 2}}, {3, 4}, 10.0, 2);
  EXPECT_EQ(status(r), CgExit::step4);
  EXPECT_EQ(r.result.iterations, 0);
  EXPECT_EQ(r.s, (std::vector<double>{-1.5, -2.0}));  // alpha (-g) with alpha = 1/2
}

TEST(TruncatedCg, IterateExactlyOnTheBoundaryTakesTheBoundaryExit) {
  const Solve r = solve({{1, 0}, {0, 1}}, {3, 4}, 5.0, 2);
  EXPECT_EQ(status(r), CgExit::step3);
  EXPECT_EQ(r.result.iterations, 1);
  EXPECT_DOUBLE_EQ(r.s[0], -3.0);
  EXPECT_DOUBLE_EQ(r.s[1], -4.0);
}

TEST(TruncatedCg, CurvatureThresholdIsOneHundredThousandthInSinglePrecision) {
  struct Case {
    double curvature;
    CgExit exit;
  };
  const double single = static_cast<double>(1e-5f);
  ASSERT_EQ(single, cg_curvature_threshold);
  const Case cases[] = {
      {single, CgExit::step2},                                                     // at the threshold
      {std::nextafter(single, 1.0), CgExit::step3},                                // just above
      {1e-5, CgExit::step3},                                                       // double 1e-5 is above
      {0.0, CgExit::step2},
      {-2.0, CgExit::step2},
  };
  for (const Case& c : cases) {
    // n = 1, g = 1: d = -1 and d.Hd is the curvature itself.
    const Solve r = solve({{c.curvature}}, {1.0}, 0.5, 1);
    EXPECT_EQ(status(r), c.exit) << c.curvature;
    EXPECT_EQ(r.result.iterations, 1);
    EXPECT_DOUBLE_EQ(r.s[0], -0.5) << c.curvature;  // on the boundary along -g
  }
}

TEST(TruncatedCg, NegativeCurvatureLaterStepsToTheBoundaryAlongTheCurrentDirection) {
  // Positive along -g first, then an indefinite direction.
  const Solve r = solve({{1, 2}, {2, 1}}, {1, 0}, 3.0, 5);
  EXPECT_EQ(status(r), CgExit::step2);
  EXPECT_EQ(r.result.iterations, 2);
  EXPECT_NEAR(norm(r.s), 3.0, 1e-14);
}

TEST(TruncatedCg, ConvergesToTheNewtonStepInsideALargeBall) {
  const std::vector<std::vector<double>> a{{4, 1, 0}, {1, 3, 1}, {0, 1, 2}};
  const std::vector<double> g{1, 1, 1};
  const Solve r = solve(a, g, 100.0, 3);
  EXPECT_EQ(status(r), CgExit::step4);
  EXPECT_EQ(r.result.iterations, 2);  // the third iteration ends on the residual test
  for (int i = 0; i < 3; ++i) {
    double hs = 0.0;
    for (int j = 0; j < 3; ++j) hs += a[i][j] * r.s[j];
    EXPECT_NEAR(hs, -g[i], 1e-12);
  }
}

TEST(TruncatedCg, IterationLimitReturnsTheLastIterate) {
  const std::vector<std::vector<double>> a{{4, 1, 0}, {1, 3, 1}, {0, 1, 2}};
  const std::vector<double> g{1, -2, 3};
  const Solve one = solve(a, g, 100.0, 1);
  EXPECT_EQ(status(one), CgExit::fail);
  EXPECT_EQ(one.result.iterations, 1);
  // The first iterate: alpha (-g) with alpha = g.g / g.Hg.
  double gg = 0.0, ghg = 0.0;
  for (int i = 0; i < 3; ++i) {
    gg += g[i] * g[i];
    for (int j = 0; j < 3; ++j) ghg += g[i] * a[i][j] * g[j];
  }
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(one.s[i], -(gg / ghg) * g[i]);

  const Solve none = solve(a, g, 100.0, 0);
  EXPECT_EQ(status(none), CgExit::fail);
  EXPECT_EQ(none.result.iterations, 0);
  EXPECT_EQ(none.s, (std::vector<double>{0, 0, 0}));
}

TEST(TruncatedCg, NoUnknownsIsAnEmptyFailedSolve) {
  CompressedRows rows;
  rows.csr_row_start = {0};
  CgWorkspace work(0);
  std::vector<double> g, s;
  const CgResult result = truncated_cg(rows, g, 0.0, 0, work, s);
  EXPECT_EQ(result.exit, CgExit::fail);
  EXPECT_EQ(result.iterations, 0);
}

TEST(BoundaryRoot, GivesTheLargerRootOnTheSphere) {
  const double x[] = {0.3, -0.2};
  const double d[] = {1.0, 2.0};
  const double tau = boundary_root(2, x, d, 2.0);
  const double p0 = x[0] + tau * d[0], p1 = x[1] + tau * d[1];
  EXPECT_NEAR(std::sqrt(p0 * p0 + p1 * p1), 2.0, 1e-15);
  EXPECT_GT(tau, 0.0);  // the other root lies behind x
}

}  // namespace
}  // namespace kelbrix
