// The two eigensolvers against matrices whose spectra are known in closed form:
// graph Laplacians of a path and of a ring, shifted below zero, and copies of
// one block (repeated eigenvalues, as the rigid-body modes of a Hessian are).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "modes/dense_eigensolver.h"
#include "modes/shift_invert_eigensolver.h"
#include "modes/symmetric_rows.h"

namespace kelbrix {
namespace {

using std::numbers::pi;

// Compressed rows of the upper triangle of the n x n matrix a(i, j).
CompressedRows rows_of(int n, const std::function<double(int, int)>& a) {
  CompressedRows rows;
  rows.n = n;
  rows.csr_row_start.push_back(0);
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) {
      const double v = a(i, j);
      if (j == i || v != 0.0) {
        rows.csr_column.push_back(j);
        rows.csr_value.push_back(v);
      }
    }
    rows.csr_row_start.push_back(static_cast<std::int64_t>(rows.csr_value.size()));
  }
  return rows;
}

// Path of n nodes, Dirichlet ends: eigenvalues 2 - 2 cos(k pi / (n + 1)), shifted by `shift`.
CompressedRows path_laplacian(int n, double shift) {
  return rows_of(n, [&](int i, int j) { return i == j ? 2.0 + shift : (j == i + 1 ? -1.0 : 0.0); });
}

// A ring of m nodes with three coordinates each (a Laplacian times the 3 x 3
// identity): eigenvalues 2 - 2 cos(2 pi k / m), k = 0 .. m-1, each three times,
// so zero three times (like translations) and then sixfold clusters.
CompressedRows ring_laplacian(int m) {
  return rows_of(3 * m, [&](int i, int j) {
    if (i % 3 != j % 3) return 0.0;
    const int a = i / 3, b = j / 3;
    if (a == b) return 2.0;
    return (b - a == 1 || b - a == m - 1) ? -1.0 : 0.0;
  });
}

std::vector<double> ring_spectrum(int m, int count) {
  std::vector<double> all;
  for (int k = 0; k < m; ++k)
    for (int copy = 0; copy < 3; ++copy) all.push_back(2.0 - 2.0 * std::cos(2.0 * pi * k / m));
  std::sort(all.begin(), all.end());
  all.resize(static_cast<std::size_t>(count));
  return all;
}

// Unit, mutually orthogonal eigenvectors with small residuals.
void expect_eigenpairs(const CompressedRows& a, const Eigenpairs& pairs) {
  const double scale = infinity_norm(a);
  for (int k = 0; k < pairs.count(); ++k) {
    const std::vector<double> v(pairs.vector(k), pairs.vector(k) + pairs.n);
    const std::vector<double> av = multiply(a, v);
    double residual = 0.0;
    for (int i = 0; i < pairs.n; ++i) residual += std::pow(av[i] - pairs.values[k] * v[i], 2);
    EXPECT_LE(std::sqrt(residual), 1e-8 * scale) << "pair " << k;
    for (int l = 0; l <= k; ++l) {
      double dot = 0.0;
      for (int i = 0; i < pairs.n; ++i) dot += v[i] * pairs.vector(l)[i];
      EXPECT_NEAR(dot, l == k ? 1.0 : 0.0, 1e-8) << "pairs " << k << ", " << l;
    }
  }
}

void expect_values(const Eigenpairs& pairs, const std::vector<double>& expected, double tolerance) {
  ASSERT_EQ(pairs.count(), static_cast<int>(expected.size()));
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(pairs.values[k], expected[k], tolerance) << k;
}

struct SolverCase {
  const char* name;
  CompressedRows matrix;
  std::vector<double> expected;
};

std::vector<SolverCase> known_spectra() {
  std::vector<SolverCase> cases;
  for (double shift : {0.0, -0.01}) {  // the second has negative eigenvalues: a saddle
    std::vector<double> expected;
    for (int k = 1; k <= 12; ++k) expected.push_back(2.0 - 2.0 * std::cos(k * pi / 301.0) + shift);
    cases.push_back({shift == 0.0 ? "path" : "path below zero", path_laplacian(300, shift), expected});
  }
  cases.push_back({"ring", ring_laplacian(120), ring_spectrum(120, 15)});
  return cases;
}

TEST(DenseEigensolver, FindsKnownSpectra) {
  for (const SolverCase& c : known_spectra()) {
    SCOPED_TRACE(c.name);
    const Eigenpairs pairs = lowest_eigenpairs_dense(c.matrix, static_cast<int>(c.expected.size()));
    expect_values(pairs, c.expected, 1e-12);
    expect_eigenpairs(c.matrix, pairs);
  }
}

TEST(ShiftInvertEigensolver, FindsKnownSpectraWithTheirMultiplicities) {
  for (const SolverCase& c : known_spectra()) {
    SCOPED_TRACE(c.name);
    ShiftInvertEigensolver solver(c.matrix);
    ShiftInvertReport report;
    const Eigenpairs pairs = solver.lowest(c.matrix, static_cast<int>(c.expected.size()), &report);
    expect_values(pairs, c.expected, 1e-12);
    expect_eigenpairs(c.matrix, pairs);
    EXPECT_LT(report.shift, c.expected.front());
  }
}

TEST(ShiftInvertEigensolver, GoesBelowAnEigenvalueFarUnderZero) {
  // Lowest eigenvalue -1.5 of a matrix whose ||A||inf is about 5.5: the
  // estimate has to carry the shift down to it.
  const CompressedRows a = path_laplacian(200, -1.5);
  ShiftInvertEigensolver solver(a);
  ShiftInvertReport report;
  const Eigenpairs pairs = solver.lowest(a, 3, &report);
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(pairs.values[k - 1], 0.5 - 2.0 * std::cos(k * pi / 201.0), 1e-12);
  EXPECT_LT(report.shift, pairs.values[0]);
}

TEST(ShiftInvertEigensolver, ZeroMatrixHasZeroEigenvalues) {
  const CompressedRows zero = rows_of(10, [](int, int) { return 0.0; });
  ShiftInvertEigensolver solver(zero);
  const Eigenpairs pairs = solver.lowest(zero, 4);
  expect_values(pairs, {0.0, 0.0, 0.0, 0.0}, 0.0);
  expect_eigenpairs(zero, pairs);
}

TEST(ShiftInvertEigensolver, RefusesAMatrixOfAnotherPattern) {
  ShiftInvertEigensolver solver(path_laplacian(20, 0.0));
  EXPECT_THROW(solver.lowest(ring_laplacian(7), 2), std::invalid_argument);
}

TEST(EigenvectorSigns, LargestEntryIsPositive) {
  Eigenpairs pairs;
  pairs.n = 3;
  pairs.values = {1.0, 2.0};
  pairs.vectors = {0.6, -0.8, 0.0, /* second */ 0.0, 0.6, 0.8};
  fix_eigenvector_signs(pairs);
  EXPECT_EQ(pairs.vectors, (std::vector<double>{-0.6, 0.8, 0.0, 0.0, 0.6, 0.8}));
}

}  // namespace
}  // namespace kelbrix
