#include "modes/symmetric_rows.h"

#include <cmath>
#include <cstddef>

namespace kelbrix {

namespace {

std::size_t index(std::int64_t i) { return static_cast<std::size_t>(i); }

}  // namespace

std::int64_t kept_entry_count(const CompressedRows& rows) {
  return rows.n > 0 ? rows.csr_row_start[index(rows.n)] : 0;
}

double infinity_norm(const CompressedRows& rows) {
  std::vector<double> row_sum(index(rows.n), 0.0);
  for (int i = 0; i < rows.n; ++i) {
    for (std::int64_t p = rows.csr_row_start[index(i)]; p < rows.csr_row_start[index(i) + 1]; ++p) {
      const int j = rows.csr_column[index(p)];
      const double magnitude = std::fabs(rows.csr_value[index(p)]);
      row_sum[index(i)] += magnitude;
      if (j != i) row_sum[index(j)] += magnitude;
    }
  }
  double largest = 0.0;
  for (double sum : row_sum) largest = std::fmax(largest, sum);
  return largest;
}

std::vector<double> multiply(const CompressedRows& rows, const std::vector<double>& x) {
  std::vector<double> y(index(rows.n), 0.0);
  for (int i = 0; i < rows.n; ++i) {
    for (std::int64_t p = rows.csr_row_start[index(i)]; p < rows.csr_row_start[index(i) + 1]; ++p) {
      const int j = rows.csr_column[index(p)];
      const double a = rows.csr_value[index(p)];
      y[index(i)] += a * x[index(j)];
      if (j != i) y[index(j)] += a * x[index(i)];
    }
  }
  return y;
}

std::vector<double> dense_matrix(const CompressedRows& rows) {
  const std::size_t n = index(rows.n);
  std::vector<double> a(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::int64_t p = rows.csr_row_start[i]; p < rows.csr_row_start[i + 1]; ++p) {
      const auto j = index(rows.csr_column[index(p)]);
      a[j * n + i] += rows.csr_value[index(p)];
      if (j != i) a[i * n + j] += rows.csr_value[index(p)];
    }
  }
  return a;
}

CompressedRows scaled_symmetrically(const CompressedRows& rows, const std::vector<double>& scale) {
  CompressedRows scaled;
  scaled.n = rows.n;
  const std::int64_t kept = kept_entry_count(rows);
  scaled.csr_row_start = rows.csr_row_start;
  scaled.csr_column.assign(rows.csr_column.begin(), rows.csr_column.begin() + kept);
  scaled.csr_value.resize(index(kept));
  for (int i = 0; i < rows.n; ++i) {
    for (std::int64_t p = rows.csr_row_start[index(i)]; p < rows.csr_row_start[index(i) + 1]; ++p) {
      const int j = rows.csr_column[index(p)];
      scaled.csr_value[index(p)] = scale[index(i)] * rows.csr_value[index(p)] * scale[index(j)];
    }
  }
  return scaled;
}

}  // namespace kelbrix
