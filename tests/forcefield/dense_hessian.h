#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "hessian/hessian_store.h"

namespace kelbrix::testing {

// A full symmetric n x n matrix behind the HessianStore interface, for checks
// against finite differences.  Off-diagonal entries are mirrored on assembly.
class DenseTestStore : public HessianStore {
 public:
  explicit DenseTestStore(int n) : n_(n), values_(static_cast<std::size_t>(n) * n, 0.0) {}

  void zero_values() override { std::fill(values_.begin(), values_.end(), 0.0); }

  void assemble_block(const int* equations, int order, const double* block) override {
    for (int r = 0; r < order; ++r) {
      const int lr = equations[r];
      if (lr < 1) continue;
      for (int c = 0; c < order; ++c) {
        const int lc = equations[c];
        if (lc < 1 || lc > lr) continue;
        if (lr > n_) {
          ADD_FAILURE() << "equation number " << lr << " beyond " << n_;
          continue;
        }
        const double s = block[c * order + r];
        entry(lc, lr) += s;
        if (lc != lr) entry(lr, lc) += s;
      }
    }
  }

  void convert_to_compressed_rows(CompressedRows& rows) const override {
    rows.n = n_;
    rows.csr_row_start.assign(1, 0);
    rows.csr_column.clear();
    rows.csr_value.clear();
    for (int i = 1; i <= n_; ++i) {
      for (int j = i; j <= n_; ++j) {
        const double v = (*this)(i, j);
        if (j == i || v != 0.0 || v != v) {
          rows.csr_column.push_back(j - 1);
          rows.csr_value.push_back(v);
        }
      }
      rows.csr_row_start.push_back(static_cast<std::int64_t>(rows.csr_value.size()));
    }
  }

  int size() const { return n_; }
  // 1-based entry of the full matrix.
  double operator()(int i, int j) const { return values_[index(i, j)]; }

 private:
  std::size_t index(int i, int j) const {
    return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n_) +
           static_cast<std::size_t>(j - 1);
  }
  double& entry(int i, int j) { return values_[index(i, j)]; }

  int n_;
  std::vector<double> values_;
};

}  // namespace kelbrix::testing
