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

// Appends kept entries to the columns and values of compressed rows, which it
// empties first.  Room for `bound` entries is reserved once (and kept between
// conversions), so nothing is filled twice, as a resize to the bound would.
class CompressedRowsWriter {
 public:
  CompressedRowsWriter(CompressedRows& rows, std::size_t bound) : rows_(rows) {
    rows_.csr_column.clear();
    rows_.csr_value.clear();
    rows_.csr_column.reserve(bound);
    rows_.csr_value.reserve(bound);
  }
  std::int64_t size() const { return static_cast<std::int64_t>(rows_.csr_column.size()); }
  void keep(std::int32_t column, double value) {
    rows_.csr_column.push_back(column);
    rows_.csr_value.push_back(value);
  }
  // Drops 0 and -0.0, keeps NaN.
  void keep_nonzero(std::int32_t column, double value) {
    if (value != 0.0) keep(column, value);
  }

 private:
  CompressedRows& rows_;
};

}  // namespace kelbrix
