#pragma once

#include <cstdint>
#include <vector>

namespace kelbrix {

// A symmetric matrix as compressed rows of its upper triangle, the form the
// minimizer reads.  Storage is 0-based: row i (0 .. n-1) occupies positions
// csr_row_start[i] .. csr_row_start[i+1]-1; its first entry is the diagonal
// (i, i), then come entries (i, j), j > i, in increasing j.  Each off-diagonal
// entry stands for (i, j) and (j, i).  An off-diagonal entry may hold exactly
// 0: the Hessian keeps the whole pattern of coupled coordinates, and products
// treat such entries as absent (see minimize/truncated_cg.h).
struct CompressedRows {
  int n = 0;
  std::vector<std::int64_t> csr_row_start;  // n + 1 entries
  std::vector<std::int32_t> csr_column;     // csr_row_start[n] entries
  std::vector<double> csr_value;            // csr_row_start[n] entries
  // Optional, n + 1 entries when present: column_start[c] is the number of
  // entries in the columns before c.  With it the threads of a product share
  // its work evenly (minimize/truncated_cg.h); without it they share the rows.
  std::vector<std::int64_t> column_start;
  // True when the rows are laid out by atoms, as the Hessian assembles them:
  // n = 3 x atoms, and rows 3a, 3a+1, 3a+2 hold the upper triangle of atom a's
  // own 3 x 3 block (3, 2 and 1 entries) followed by the same coupled atoms b > a,
  // three columns 3b, 3b+1, 3b+2 each, in increasing b.  Threads that share a
  // product then take the three rows of an atom together (minimize/truncated_cg.h).
  bool laid_out_by_atoms = false;
};

}  // namespace kelbrix
