#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelbrix {

// The Hessian as compressed rows of its upper triangle, the form the minimizer
// reads.  Storage is 0-based: row i (0 .. n-1) occupies positions
// csr_row_start[i] .. csr_row_start[i+1]-1; its first entry is the diagonal
// (always kept), then the entries (i, j), j > i, in increasing j, only those
// whose value is not zero (NaN counts as not zero).  Columns are 0-based.
// Each off-diagonal entry stands for (i, j) and (j, i).
struct CompressedRows {
  int n = 0;
  std::vector<std::int64_t> csr_row_start;  // n + 1 entries
  std::vector<std::int32_t> csr_column;
  std::vector<double> csr_value;
};

// Collects the kept entries of a conversion to compressed rows: each entry is
// written without a branch on its value into buffers that keep their room
// between conversions, and only the kept ones are copied into the rows, so
// that no array is filled with zeros first.
class CompressedRowsBuffer {
 public:
  // Makes room for `bound` entries (at least the number that will be kept).
  void begin(std::size_t bound) {
    if (columns_.size() < bound) {
      columns_.resize(bound);
      values_.resize(bound);
    }
    kept_ = 0;
  }
  std::int64_t size() const { return static_cast<std::int64_t>(kept_); }
  void keep(std::int32_t column, double value) {
    columns_[kept_] = column;
    values_[kept_] = value;
    ++kept_;
  }
  // Drops 0 and -0.0, keeps NaN.
  void keep_nonzero(std::int32_t column, double value) {
    columns_[kept_] = column;
    values_[kept_] = value;
    kept_ += static_cast<std::size_t>(value != 0.0);
  }
  void release() {
    std::vector<std::int32_t>().swap(columns_);
    std::vector<double>().swap(values_);
    kept_ = 0;
  }
  // Copies the kept entries into the columns and values of `rows`.
  void finish(CompressedRows& rows) const {
    rows.csr_column.assign(columns_.begin(), columns_.begin() + static_cast<std::ptrdiff_t>(kept_));
    rows.csr_value.assign(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(kept_));
  }

 private:
  std::vector<std::int32_t> columns_;
  std::vector<double> values_;
  std::size_t kept_ = 0;
};

}  // namespace kelbrix
