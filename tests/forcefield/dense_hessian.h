#pragma once

#include <vector>

#include "hessian/compressed_rows.h"

namespace kelbrix::testing {

// The full symmetric n x n matrix of compressed rows of its upper triangle,
// for checks against finite differences and worked values.
class DenseHessian {
 public:
  DenseHessian() = default;
  explicit DenseHessian(const CompressedRows& rows)
      : n_(rows.n), values_(static_cast<std::size_t>(rows.n) * static_cast<std::size_t>(rows.n), 0.0) {
    for (int i = 0; i < n_; ++i) {
      for (auto p = rows.csr_row_start[static_cast<std::size_t>(i)]; p < rows.csr_row_start[static_cast<std::size_t>(i) + 1]; ++p) {
        const int j = rows.csr_column[static_cast<std::size_t>(p)];
        entry(i + 1, j + 1) = rows.csr_value[static_cast<std::size_t>(p)];
        entry(j + 1, i + 1) = rows.csr_value[static_cast<std::size_t>(p)];
      }
    }
  }

  int size() const { return n_; }
  // 1-based entry of the full matrix.
  double operator()(int i, int j) const { return values_[index(i, j)]; }

 private:
  std::size_t index(int i, int j) const {
    return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n_) + static_cast<std::size_t>(j - 1);
  }
  double& entry(int i, int j) { return values_[index(i, j)]; }

  int n_ = 0;
  std::vector<double> values_;
};

}  // namespace kelbrix::testing
