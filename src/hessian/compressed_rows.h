#pragma once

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

}  // namespace kelbrix
