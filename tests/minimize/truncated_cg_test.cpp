#include "minimize/truncated_cg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "block_rows_support.h"
#include "hessian/rows_without_zeros.h"
#include "minimize_test_support.h"
#include "parallel/thread_team.h"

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

// The product as the rows were multiplied before it ran on several threads:
// one pass over the rows of the upper triangle in increasing order, each row
// gathering into its own entry and scattering into the entries of its columns.
double scatter_product_dot(const CompressedRows& h, const double* v, double* y) {
  std::fill(y, y + h.n, 0.0);
  double dot = 0.0;
  for (int i = 0; i < h.n; ++i) {
    std::int64_t p = h.csr_row_start[i];
    double yi = y[i] + h.csr_value[p++] * v[i];
    for (; p < h.csr_row_start[i + 1]; ++p) {
      yi += h.csr_value[p] * v[h.csr_column[p]];
      y[h.csr_column[p]] += h.csr_value[p] * v[i];
    }
    y[i] = yi;
    dot += v[i] * yi;
  }
  return dot;
}

// Random rows of a matrix with a band and far couplings (as periodic pairs
// make them), explicit zeros off the diagonal and a NaN.
CompressedRows random_rows(int n, unsigned seed) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::uniform_int_distribution<int> kind(0, 9);
  CompressedRows h;
  h.n = n;
  h.csr_row_start.push_back(0);
  for (int i = 0; i < n; ++i) {
    h.csr_column.push_back(i);
    h.csr_value.push_back(kind(engine) == 0 ? 0.0 : value(engine));
    for (int j = i + 1; j < n; ++j) {
      if (!(j - i < 8 || (j * 7 + i * 13) % 97 == 0)) continue;
      const int k = kind(engine);
      h.csr_column.push_back(j);
      h.csr_value.push_back(k == 0 ? 0.0 : k == 1 ? -0.0 : value(engine));
    }
    h.csr_row_start.push_back(static_cast<std::int64_t>(h.csr_value.size()));
  }
  h.csr_value[h.csr_value.size() / 2] = std::nan("");
  return h;
}

bool same_doubles(const std::vector<double>& a, const std::vector<double>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool both_nan = std::isnan(a[i]) && std::isnan(b[i]);
    if (!both_nan && std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
  }
  return a.size() == b.size();
}

// Random block rows of `atoms` atoms (near partners and a few far ones), with
// exact zeros and -0.0 in the own and coupling blocks and a NaN; with
// `balanced`, the column counts that let threads share a product by its work.
BlockRows random_block_rows(int atoms, unsigned seed, bool balanced) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::uniform_int_distribution<int> kind(0, 9);
  const auto entry = [&] {
    const int z = kind(engine);
    return z == 0 ? 0.0 : z == 1 ? -0.0 : value(engine);
  };
  BlockRows h;
  h.atoms = atoms;
  h.own.assign(static_cast<std::size_t>(atoms) * BlockRows::kOwnStride, 0.0);
  h.block_start.push_back(0);
  for (int a = 0; a < atoms; ++a) {
    for (int t = 0; t < 6; ++t) h.own[static_cast<std::size_t>(8 * a + t)] = t == 0 || t == 3 || t == 5 ? value(engine) : entry();
    for (int b = a + 1; b < atoms; ++b) {
      if (!(b - a < 5 || (b * 7 + a * 13) % 61 == 0)) continue;
      h.block_atom.push_back(b);
      for (int k = 0; k < 9; ++k) h.block_value.push_back(entry());
    }
    h.block_start.push_back(static_cast<std::int64_t>(h.block_atom.size()));
  }
  h.block_value[h.block_value.size() / 3] = std::nan("");
  if (balanced) {
    h.block_column_start.assign(static_cast<std::size_t>(atoms) + 1, 0);
    for (const std::int32_t b : h.block_atom) ++h.block_column_start[static_cast<std::size_t>(b) + 1];
    for (int b = 0; b < atoms; ++b) h.block_column_start[b + 1] += h.block_column_start[b];
  }
  return h;
}

// The product of `h` at 1 to 4 threads equals, bit for bit, the one-pass
// product of the scalar rows `scalar` of the same matrix without their zeros,
// for finite v and for v with infinite or NaN entries.
void expect_one_pass_product(SymmetricMatrixRef h, const CompressedRows& scalar) {
  const int n = h.n();
  ASSERT_GE(h.entry_count(), kMinimumSharedWork) << "too small for the threads to share";
  const CompressedRows kept = testing::without_off_diagonal_zeros(scalar);
  std::mt19937_64 engine(9);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  std::vector<double> finite(n);
  for (double& x : finite) x = value(engine);
  // 0 x Inf would make NaN of a zero that is not there: the zeros are passed over.
  std::vector<double> infinite = finite;
  infinite[17] = std::numeric_limits<double>::infinity();
  infinite[300] = -std::numeric_limits<double>::infinity();
  std::vector<double> not_a_number = finite;
  not_a_number[450] = std::nan("");
  for (const auto* v : {&finite, &infinite, &not_a_number}) {
    std::vector<double> expected(n);
    const double expected_dot = scatter_product_dot(kept, v->data(), expected.data());
    for (const int threads : {1, 2, 3, 4}) {
      set_thread_count(threads);
      std::vector<double> y(n, 99.0);
      const double dot = hessian_product_dot(h, v->data(), y.data());
      EXPECT_TRUE(same_doubles(y, expected)) << threads << " threads";
      EXPECT_TRUE(same_doubles({dot}, {expected_dot})) << threads << " threads";
    }
  }
  set_thread_count(configured_thread_count());
}

TEST(HessianProduct, ScalarRowsGiveTheOnePassProductWithoutZerosForAnyThreadCount) {
  const CompressedRows rows = random_rows(1200, 5u);
  expect_one_pass_product(rows, rows);
}

// Block rows are multiplied an atom at a time, each run of atoms after the
// blocks of the atoms before it; each entry must still be summed in the
// one-pass order of the scalar rows.
class BlockProduct : public ::testing::TestWithParam<bool> {};

TEST_P(BlockProduct, EqualsTheOnePassProductOfTheScalarRowsForAnyThreadCount) {
  const BlockRows blocks = random_block_rows(400, 11u, GetParam());
  expect_one_pass_product(blocks, scalar_rows(blocks));
}

INSTANTIATE_TEST_SUITE_P(SharedBy, BlockProduct, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Work" : "Atoms");
                         });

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

// The model g.s + s.Hs/2 written in other units, energies times e and lengths
// times L, is g' = (e/L) g, H' = (e/L^2) H within the radius L delta; its
// solution is s' = L s.
struct Units {
  double energy;
  double length;
};

Solve solve_in_units(const std::vector<std::vector<double>>& a, const std::vector<double>& g, double delta,
                     Units u, CurvatureTest test) {
  std::vector<std::vector<double>> a_scaled = a;
  for (auto& row : a_scaled)
    for (double& v : row) v *= u.energy / (u.length * u.length);
  std::vector<double> g_scaled = g;
  for (double& v : g_scaled) v *= u.energy / u.length;
  const CompressedRows rows = rows_from_dense(a_scaled);
  CgWorkspace work(static_cast<int>(g.size()));
  std::vector<double> s(g.size(), -7.0);
  const CgResult result =
      truncated_cg(rows, g_scaled, u.length * delta, static_cast<int>(g.size()), work, s, test);
  for (double& v : s) v /= u.length;  // back in the original units
  return {result, s};
}

struct ScaleCase {
  const char* name;
  std::vector<std::vector<double>> a;
  std::vector<double> g;
  double delta;
  CgExit exit;     // in the original units, with either test
  int iterations;  // likewise
};

const ScaleCase scale_cases[] = {
    // Positive definite: ends on the residual test after three directions.
    {"definite", {{4, 1, 0, 0}, {1, 3, 1, 0}, {0, 1, 2, 0.5}, {0, 0, 0.5, 1}}, {1, -2, 0.5, 1}, 1e3,
     CgExit::step4, 3},
    // Indefinite: positive along -g, then negative curvature.
    {"indefinite", {{1, 2}, {2, 1}}, {1, 0}, 3.0, CgExit::step2, 2},
};
const Units other_units[] = {{1e-8, 1.0}, {1e8, 1.0}, {1.0, 1e-4}, {1.0, 1e4}, {1e-8, 1e4}};

TEST(RelativeCurvatureTest, GivesTheSameSolveInAnyUnits) {
  for (const ScaleCase& c : scale_cases) {
    const Solve base = solve_in_units(c.a, c.g, c.delta, {1.0, 1.0}, CurvatureTest::relative);
    ASSERT_EQ(status(base), c.exit) << c.name;
    ASSERT_EQ(base.result.iterations, c.iterations) << c.name;
    for (const Units u : other_units) {
      const Solve r = solve_in_units(c.a, c.g, c.delta, u, CurvatureTest::relative);
      const std::string where = std::string(c.name) + " energy x" + std::to_string(u.energy) + " length x" +
                                std::to_string(u.length);
      EXPECT_EQ(status(r), status(base)) << where;
      EXPECT_EQ(r.result.iterations, base.result.iterations) << where;
      for (std::size_t i = 0; i < r.s.size(); ++i) EXPECT_NEAR(r.s[i], base.s[i], 1e-12 * norm(base.s)) << where;
    }
  }
}

TEST(RelativeCurvatureTest, TheAbsoluteTestChangesWithTheUnits) {
  const ScaleCase& c = scale_cases[0];
  const Solve base = solve_in_units(c.a, c.g, c.delta, {1.0, 1.0}, CurvatureTest::absolute);
  EXPECT_EQ(status(base), CgExit::step4);
  // Energies 1e-8 times smaller, or lengths 1e4 times larger: d.Hd falls under
  // 1e-5 at once, and the step is a boundary step along -g.
  for (const Units u : {Units{1e-8, 1.0}, Units{1.0, 1e4}}) {
    const Solve r = solve_in_units(c.a, c.g, c.delta, u, CurvatureTest::absolute);
    EXPECT_EQ(status(r), CgExit::step2);
    EXPECT_EQ(r.result.iterations, 1);
    EXPECT_NEAR(norm(r.s), c.delta, 1e-12 * c.delta);
  }
}

TEST(RelativeCurvatureTest, LeavesWhenTheCosineOfDAndHdIsAtMostOneTenBillionth) {
  // g = (-1, -1), so d = (1, 1); H = diag(1, delta - 1): d.Hd = delta and
  // |d| |Hd| is 2 (1 - delta/2) to first order, so the cosine is about delta/2.
  struct Case {
    double delta;
    CgExit exit;
  };
  const Case cases[] = {{4e-10, CgExit::step3}, {1e-10, CgExit::step2}, {0.0, CgExit::step2}, {-1.0, CgExit::step2}};
  for (const Case& c : cases) {
    const Solve r = [&] {
      const CompressedRows rows = rows_from_dense({{1, 0}, {0, c.delta - 1.0}});
      CgWorkspace work(2);
      std::vector<double> s(2);
      return Solve{truncated_cg(rows, {-1.0, -1.0}, 0.5, 2, work, s, CurvatureTest::relative), s};
    }();
    EXPECT_EQ(status(r), c.exit) << c.delta;
    EXPECT_NEAR(norm(r.s), 0.5, 1e-15) << c.delta;  // on the boundary either way
  }
  // In one dimension the cosine is the sign of the curvature: any positive
  // curvature goes on, however small.
  for (const double h : {1e-300, 1e-30}) {
    const Solve r = solve({{h}}, {1.0}, 0.5, 1);
    EXPECT_EQ(status(r), CgExit::step2) << "absolute, " << h;
    const CompressedRows rows = rows_from_dense({{h}});
    CgWorkspace work(1);
    std::vector<double> s(1);
    EXPECT_EQ(truncated_cg(rows, {1.0}, 0.5, 1, work, s, CurvatureTest::relative).exit, CgExit::step3) << h;
  }
}

TEST(BoundaryRoot, GivesTheLargerRootOnTheSphere) {
  const double x[] = {0.3, -0.2};
  const double d[] = {1.0, 2.0};
  const double tau = boundary_root(2, x, d, 2.0);
  const double p0 = x[0] + tau * d[0], p1 = x[1] + tau * d[1];
  EXPECT_NEAR(std::sqrt(p0 * p0 + p1 * p1), 2.0, 1e-15);
  EXPECT_GT(tau, 0.0);  // the other root lies behind x
}

// Block rows of a symmetric matrix with the given diagonal shift (large:
// positive definite; negative: indefinite), no zeros and no NaN.
BlockRows shifted_block_rows(int atoms, double shift) {
  BlockRows blocks = random_block_rows(atoms, 23u, true);
  const auto replace_zero = [](double& v) {
    if (std::isnan(v) || v == 0.0) v = 0.25;
  };
  for (double& v : blocks.block_value) replace_zero(v);
  for (int a = 0; a < atoms; ++a) {
    for (int t = 0; t < 6; ++t) replace_zero(blocks.own[static_cast<std::size_t>(8 * a + t)]);
    for (const int t : {0, 3, 5}) blocks.own[static_cast<std::size_t>(8 * a + t)] += shift;
  }
  return blocks;
}

// A matrix behind the operator interface: its products are those of its rows.
class ProductsOf : public SymmetricOperator {
 public:
  explicit ProductsOf(const BlockRows& blocks) : blocks_(blocks) {}
  int n() const override { return blocks_.n(); }
  void multiply(const double* v, double* y) const override { hessian_product(blocks_, v, y); }

 private:
  const BlockRows& blocks_;
};

struct SharedSolveCase {
  const char* name;
  double shift;
  double radius;  // as a fraction of the length of the Newton step; 0: a radius of 1e6
  int m;
  CurvatureTest curvature;
  CgExit exit;
};

// A solve on the Hessian's blocks, shared by any number of threads, gives bit
// for bit the solve of one thread on the scalar rows of the same matrix,
// whichever way it ends.
TEST(TruncatedCg, BlockSolvesOnAnyNumberOfThreadsAreTheScalarSolveBitForBit) {
  const SharedSolveCase cases[] = {
      {"converges", 12.0, 0.0, 500, CurvatureTest::absolute, CgExit::step4},
      {"converges, relative test", 12.0, 0.0, 500, CurvatureTest::relative, CgExit::step4},
      {"leaves the ball", 12.0, 0.999, 500, CurvatureTest::absolute, CgExit::step3},
      {"iteration limit", 12.0, 0.0, 2, CurvatureTest::absolute, CgExit::fail},
      {"negative curvature", 3.0, 0.0, 500, CurvatureTest::absolute, CgExit::step2},
      {"negative curvature, relative test", 3.0, 0.0, 500, CurvatureTest::relative, CgExit::step2},
  };
  for (const SharedSolveCase& c : cases) {
    const BlockRows blocks = shifted_block_rows(400, c.shift);
    const CompressedRows rows = scalar_rows(blocks);
    ASSERT_GE(blocks.entry_count(), kMinimumSharedWork) << "too small for the threads to share";
    std::vector<double> g(static_cast<std::size_t>(rows.n));
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = std::sin(0.37 * static_cast<double>(i));
    double delta = 1e6;
    if (c.radius > 0.0) {
      CgWorkspace work(rows.n);
      std::vector<double> newton(g.size());
      truncated_cg(rows, g, delta, 500, work, newton);
      delta = c.radius * norm(newton);
    }
    set_thread_count(1);
    CgWorkspace one_work(rows.n);
    std::vector<double> one(g.size(), -7.0);
    const CgResult one_result = truncated_cg(rows, g, delta, c.m, one_work, one, c.curvature);
    EXPECT_EQ(one_result.exit, c.exit) << c.name;
    EXPECT_GT(one_result.iterations, 1) << c.name;
    // The blocks, and the same matrix known only by its products (as a run
    // shared among processes gives it).
    const ProductsOf op(blocks);
    for (const auto& [form, matrix] : {std::pair<const char*, SymmetricMatrixRef>{"blocks", blocks}, {"operator", op}}) {
      for (const int threads : {1, 2, 3, 4}) {
        set_thread_count(threads);
        CgWorkspace work(rows.n);
        std::vector<double> s(g.size(), -7.0);
        const CgResult result = truncated_cg(matrix, g, delta, c.m, work, s, c.curvature);
        EXPECT_EQ(result.exit, c.exit) << c.name << ", " << form << ", " << threads << " threads";
        EXPECT_EQ(result.iterations, one_result.iterations) << c.name << ", " << form << ", " << threads << " threads";
        EXPECT_TRUE(same_doubles(s, one)) << c.name << ", " << form << ", " << threads << " threads";
      }
    }
  }
  set_thread_count(configured_thread_count());
}

// Preconditioned solves.  The preconditioner M takes the own blocks and the
// bonded blocks of the matrix: with every block bonded it is the matrix itself.

const std::vector<std::vector<double>> definite{{4, 1, 0, 0.5, 0, 0},   {1, 3, 0.2, 0, 0.3, 0},
                                                {0, 0.2, 5, 0, 0, 0.4}, {0.5, 0, 0, 2, 0.1, 0},
                                                {0, 0.3, 0, 0.1, 6, 0.2}, {0, 0, 0.4, 0, 0.2, 3}};
const std::vector<double> definite_g{1, -2, 0.5, 3, -1, 2};

bool none_bonded(int, int) { return false; }

struct Preconditioned {
  CgResult result;
  std::vector<double> s;
  double m_norm;  // of s, in the preconditioner
};

// A solve preconditioned by the own and bonded blocks of h, shifted by
// `regular_shift` of each molecule's largest diagonal entry.
Preconditioned solve_preconditioned(const BlockRows& h, const std::vector<double>& g, double delta, int m,
                                    double regular_shift = 0.0, CurvatureTest test = CurvatureTest::absolute) {
  CgWorkspace work(h.n());
  work.preconditioner = BondedPreconditioner(regular_shift);
  work.preconditioner.factor(h);
  std::vector<double> s(g.size(), -7.0);
  const CgResult result = truncated_cg(h, g, delta, m, work, s, test, &work.preconditioner);
  return {result, s, work.preconditioner.norm(s.data())};
}

// -A^-1 g.
std::vector<double> newton_step(const std::vector<std::vector<double>>& a, const std::vector<double>& g) {
  std::vector<double> minus_g(g.size());
  for (std::size_t i = 0; i < g.size(); ++i) minus_g[i] = -g[i];
  return testing::dense_solve(a, minus_g);
}

TEST(PreconditionedCg, ThePreconditionerBeingTheHessianReachesTheMinimumInOneStep) {
  const BlockRows h = testing::block_rows_from_dense(definite, testing::all_bonded);
  const Preconditioned r = solve_preconditioned(h, definite_g, 1e3, 6);
  EXPECT_EQ(r.result.exit, CgExit::step4);
  EXPECT_EQ(r.result.iterations, 0);  // the residual vanishes after the first direction
  const std::vector<double> hs = testing::dense_product(definite, r.s);
  for (std::size_t i = 0; i < hs.size(); ++i) EXPECT_NEAR(hs[i], -definite_g[i], 1e-13) << i;
}

TEST(PreconditionedCg, LeavesTheBallOfThePreconditionersNormOnItsBoundary) {
  // M = H: the first direction is the Newton step; half its M-norm as radius.
  const BlockRows h = testing::block_rows_from_dense(definite, testing::all_bonded);
  const std::vector<double> newton = newton_step(definite, definite_g);
  const double newton_m_norm = std::sqrt(testing::dense_dot(newton, testing::dense_product(definite, newton)));
  const Preconditioned r = solve_preconditioned(h, definite_g, 0.5 * newton_m_norm, 6);
  EXPECT_EQ(r.result.exit, CgExit::step3);
  EXPECT_EQ(r.result.iterations, 1);
  EXPECT_NEAR(r.m_norm, 0.5 * newton_m_norm, 1e-13 * newton_m_norm);
  for (std::size_t i = 0; i < newton.size(); ++i) EXPECT_NEAR(r.s[i], 0.5 * newton[i], 1e-13) << i;
  EXPECT_GT(std::fabs(norm(r.s) - 0.5 * newton_m_norm), 0.1);  // the Euclidean norm is another
}

TEST(PreconditionedCg, NegativeCurvatureStepsToTheBoundaryOfThePreconditionersNorm) {
  // H = [[2I, 3I], [3I, I]] is indefinite; M = diag(2I, I), its own blocks.
  std::vector<std::vector<double>> a(6, std::vector<double>(6, 0.0));
  for (int k = 0; k < 3; ++k) {
    a[k][k] = 2.0;
    a[3 + k][3 + k] = 1.0;
    a[k][3 + k] = a[3 + k][k] = 3.0;
  }
  const BlockRows h = testing::block_rows_from_dense(a, none_bonded);
  // z = M^-1 (-g) = (-0.5, 0, 0, 1, 0, 0), z.Hz = -1.5, |z|_M^2 = 1.5.
  const Preconditioned r = solve_preconditioned(h, {1, 0, 0, -1, 0, 0}, 0.3, 6);
  EXPECT_EQ(r.result.exit, CgExit::step2);
  EXPECT_EQ(r.result.iterations, 1);
  EXPECT_NEAR(r.m_norm, 0.3, 1e-15);
  const double tau = 0.3 / std::sqrt(1.5);
  const std::vector<double> expected{-0.5 * tau, 0, 0, tau, 0, 0};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(r.s[i], expected[i], 1e-15) << i;
}

TEST(PreconditionedCg, IterationLimitReturnsTheFirstPreconditionedIterate) {
  // M: the own blocks of H alone.  x1 = alpha z with z = M^-1 (-g), alpha = r.z / z.Hz.
  const BlockRows h = testing::block_rows_from_dense(definite, none_bonded);
  std::vector<std::vector<double>> m(6, std::vector<double>(6, 0.0));
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) m[i][j] = i / 3 == j / 3 ? definite[i][j] : 0.0;
  std::vector<double> minus_g(6);
  for (int i = 0; i < 6; ++i) minus_g[i] = -definite_g[i];
  const std::vector<double> z = newton_step(m, definite_g);  // M^-1 (-g)
  const double alpha = testing::dense_dot(minus_g, z) / testing::dense_dot(z, testing::dense_product(definite, z));
  const Preconditioned r = solve_preconditioned(h, definite_g, 1e3, 1);
  EXPECT_EQ(r.result.exit, CgExit::fail);
  EXPECT_EQ(r.result.iterations, 1);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(r.s[i], alpha * z[i], 1e-13) << i;
}

// With M = I (own blocks of the identity, no bonded blocks) the M-norms of the
// recurrences are the Euclidean norms: the solve of the plain solver.
TEST(PreconditionedCg, TheIdentityAsPreconditionerGivesThePlainSolve) {
  std::mt19937_64 engine(4);
  std::uniform_real_distribution<double> value(-0.2, 0.2);
  std::vector<std::vector<double>> a(12, std::vector<double>(12, 0.0));
  for (int i = 0; i < 12; ++i) {
    a[i][i] = 1.0;
    for (int j = i + 1; j < 12; ++j) {
      if (i / 3 != j / 3) a[i][j] = a[j][i] = value(engine);
    }
  }
  const BlockRows h = testing::block_rows_from_dense(a, none_bonded);
  std::vector<double> g(12);
  for (int i = 0; i < 12; ++i) g[i] = std::cos(1.3 * i);
  for (const double delta : {1e3, 1.0}) {
    const Preconditioned p = solve_preconditioned(h, g, delta, 12);
    const Solve plain = solve(a, g, delta, 12);
    EXPECT_EQ(p.result.exit, plain.result.exit) << delta;
    EXPECT_EQ(p.result.iterations, plain.result.iterations) << delta;
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(p.s[i], plain.s[i], 1e-13 * norm(plain.s)) << delta << " " << i;
  }
}

// Molecules of four atoms share the preconditioner's solves among the threads;
// the solve is the one of one thread, bit for bit.
TEST(PreconditionedCg, SolvesOnAnyNumberOfThreadsAreTheSameBitForBit) {
  // Bonds along chains of four atoms: the preconditioner holds a part of the couplings.
  BlockRows blocks = shifted_block_rows(400, 12.0);
  for (int a = 0; a < blocks.atoms; ++a) {
    for (std::int64_t p = blocks.block_start[a]; p < blocks.block_start[a + 1]; ++p) {
      if (a / 4 == blocks.block_atom[p] / 4 && blocks.block_atom[p] == a + 1) blocks.bonded_block.push_back(p);
    }
  }
  std::vector<double> g(static_cast<std::size_t>(blocks.n()));
  for (std::size_t i = 0; i < g.size(); ++i) g[i] = std::sin(0.37 * static_cast<double>(i));
  // A large ball, then one slightly smaller than the length of that solution.
  const double shift = BondedPreconditioner::kRegularShift;
  const double converged = solve_preconditioned(blocks, g, 1e6, 500, shift).m_norm;
  for (const double delta : {1e6, 0.99 * converged}) {
    set_thread_count(1);
    const Preconditioned one = solve_preconditioned(blocks, g, delta, 500, shift, CurvatureTest::relative);
    EXPECT_EQ(one.result.exit, delta > converged ? CgExit::step4 : CgExit::step3);
    EXPECT_GT(one.result.iterations, 1);
    for (const int threads : {2, 3, 4}) {
      set_thread_count(threads);
      const Preconditioned r = solve_preconditioned(blocks, g, delta, 500, shift, CurvatureTest::relative);
      EXPECT_EQ(r.result.exit, one.result.exit) << threads << " threads";
      EXPECT_EQ(r.result.iterations, one.result.iterations) << threads << " threads";
      EXPECT_TRUE(same_doubles(r.s, one.s)) << threads << " threads";
    }
  }
  set_thread_count(configured_thread_count());
}

}  // namespace
}  // namespace kelbrix

namespace kelbrix {
namespace {

// The inner solver with a Hessian split into sparse rows and a dense addend
// known by its products takes the steps of the whole matrix held as rows;
// an addend that makes the rows' negative curvature positive keeps the solve
// off the boundary, so its curvature tests see the whole Hessian.
TEST(TruncatedCgAddend, SolvesWithTheRowsPlusTheAddend) {
  const std::vector<std::vector<double>> sparse = {
      {2.0, 0.5, 0, 0}, {0.5, -1.0, 0.3, 0}, {0, 0.3, 1.5, 0.2}, {0, 0, 0.2, 3.0}};
  const std::vector<double> u = {0.4, 1.9, -0.6, 0.8};  // addend u u^T
  std::vector<std::vector<double>> whole = sparse;
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 4; ++j) whole[i][j] += u[i] * u[j];
  const HessianAddend addend = [&](ThreadTeam& team, int, const double* v, double* y, IndexRange rows) {
    double uv = 0.0;
    for (std::size_t i = 0; i < 4; ++i) uv += u[i] * v[i];
    for (std::int64_t i = rows.first; i < rows.last; ++i) y[i] += u[static_cast<std::size_t>(i)] * uv;
    team.barrier();
  };
  const std::vector<double> g = {0.3, -0.2, 0.5, -0.1};
  for (const CurvatureTest test : {CurvatureTest::absolute, CurvatureTest::relative}) {
    CgWorkspace work(4), whole_work(4);
    std::vector<double> s(4), s_whole(4);
    const CgResult split = truncated_cg(rows_from_dense(sparse), g, 10.0, 20, work, s, test, nullptr, &addend);
    const CgResult held = truncated_cg(rows_from_dense(whole), g, 10.0, 20, whole_work, s_whole, test);
    EXPECT_EQ(split.exit, CgExit::step4);
    EXPECT_EQ(split.exit, held.exit);
    EXPECT_EQ(split.iterations, held.iterations);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(s[i], s_whole[i], 1e-12) << i;
  }
  // The rows alone are indefinite along the second axis: the solve ends on the boundary.
  CgWorkspace work(4);
  std::vector<double> s(4);
  EXPECT_NE(truncated_cg(rows_from_dense(sparse), g, 10.0, 20, work, s).exit, CgExit::step4);
  std::vector<double> y(4), y_whole(4);
  const std::vector<double> v = {1.0, -2.0, 0.5, 0.25};
  EXPECT_NEAR(hessian_product_dot(rows_from_dense(sparse), v.data(), y.data(), &addend),
              hessian_product_dot(rows_from_dense(whole), v.data(), y_whole.data()), 1e-12);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(y[i], y_whole[i], 1e-12) << i;
}

}  // namespace
}  // namespace kelbrix
