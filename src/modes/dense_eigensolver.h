#pragma once

#include "hessian/compressed_rows.h"
#include "modes/eigenpairs.h"

namespace kelbrix {

// The `count` lowest eigenpairs of the symmetric matrix, from its full dense
// form with LAPACK's dsyevr (tridiagonal reduction, then the selected pairs by
// relatively robust representations).  Time grows as n^3 and memory as n^2, so
// this serves small systems.  1 <= count <= n.  Throws std::runtime_error when
// LAPACK reports a failure.
Eigenpairs lowest_eigenpairs_dense(const CompressedRows& rows, int count);

}  // namespace kelbrix
