#pragma once

// Compressed rows less their off-diagonal entries that hold exactly 0: the
// rows every product reads in effect (it passes over such entries), and what
// two patterns that list different pairs must agree on.

#include <cstdint>

#include "hessian/compressed_rows.h"

namespace kelbrix::testing {

inline CompressedRows without_off_diagonal_zeros(const CompressedRows& h) {
  CompressedRows out;
  out.n = h.n;
  out.csr_row_start.push_back(0);
  for (int i = 0; i < h.n; ++i) {
    for (auto p = h.csr_row_start[i]; p < h.csr_row_start[i + 1]; ++p) {
      if (p != h.csr_row_start[i] && h.csr_value[p] == 0.0) continue;
      out.csr_column.push_back(h.csr_column[p]);
      out.csr_value.push_back(h.csr_value[p]);
    }
    out.csr_row_start.push_back(static_cast<std::int64_t>(out.csr_value.size()));
  }
  return out;
}

}  // namespace kelbrix::testing
