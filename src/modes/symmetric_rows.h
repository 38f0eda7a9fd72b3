#pragma once

#include <vector>

#include "hessian/compressed_rows.h"

namespace kelbrix {

// Operations on a symmetric matrix held as compressed rows of its upper
// triangle (hessian/compressed_rows.h): each off-diagonal entry stands for
// (i, j) and (j, i).

// Number of entries kept in the rows (csr_row_start[n]).
std::int64_t kept_entry_count(const CompressedRows& rows);

// Largest absolute row sum of the full matrix, which bounds the magnitude of
// every eigenvalue (Gershgorin).
double infinity_norm(const CompressedRows& rows);

// y = A x for the full symmetric matrix.
std::vector<double> multiply(const CompressedRows& rows, const std::vector<double>& x);

// The full matrix as a dense column-major n x n array.
std::vector<double> dense_matrix(const CompressedRows& rows);

// D A D for the diagonal matrix D = diag(scale), entry by entry in the same
// places: with scale = 1/sqrt(mass of each coordinate's atom) this is the
// mass-weighted Hessian M^-1/2 H M^-1/2.
CompressedRows scaled_symmetrically(const CompressedRows& rows, const std::vector<double>& scale);

}  // namespace kelbrix
