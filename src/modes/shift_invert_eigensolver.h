#pragma once

#include <cstdint>
#include <memory>

#include "hessian/compressed_rows.h"
#include "modes/eigenpairs.h"

namespace kelbrix {

// What one shift-invert solve did, for the benchmark and the tests.
struct ShiftInvertReport {
  double shift = 0.0;                // the shift sigma of the Lanczos run
  int factorizations = 0;            // including those refused at shifts that were too high
  long lanczos_operations = 0;       // solves with the factor
  std::int64_t factor_entries = 0;   // entries of the Cholesky factor L
  // Processor time of the three stages: the estimate of the lowest eigenvalue,
  // the factorizations, the Lanczos iteration.
  double estimate_seconds = 0.0;
  double factorization_seconds = 0.0;
  double lanczos_seconds = 0.0;
};

// The lowest eigenpairs of a large sparse symmetric matrix A by shift-invert
// Lanczos: with a shift sigma below every eigenvalue, the largest eigenvalues
// nu = 1 / (lambda - sigma) of (A - sigma I)^-1 belong to the lowest lambda.
// Each Lanczos step solves with a sparse Cholesky factorization of the then
// positive definite A - sigma I (supernodal, with a fill-reducing ordering
// found once per pattern).
//
// Choosing sigma.  Let s = ||A||_inf, which bounds every |lambda|.  The first
// try is sigma = -1e-4 s: below the zero modes of a Hessian at a minimum, which
// lie within 1e-6 s of zero, and close enough to the low end for fast
// convergence.  A Cholesky factorization that meets a pivot that is not
// positive means that A - sigma I is not positive definite, so some eigenvalue
// lies below sigma (a saddle point); sigma then moves down tenfold at a time,
// at the latest to -2 s where positive definiteness is certain, and the
// bracket between the last refused and the accepted shift is halved three
// times to bring sigma closer to the lowest eigenvalue.
class ShiftInvertEigensolver {
 public:
  // Analyses the pattern of `pattern` once; every matrix solved later must
  // keep exactly its pattern (the same kept entries).
  explicit ShiftInvertEigensolver(const CompressedRows& pattern);
  ~ShiftInvertEigensolver();
  ShiftInvertEigensolver(const ShiftInvertEigensolver&) = delete;
  ShiftInvertEigensolver& operator=(const ShiftInvertEigensolver&) = delete;

  // The `count` lowest eigenpairs, 1 <= count <= n - 2.  Throws
  // std::runtime_error when the Lanczos iteration does not converge.
  Eigenpairs lowest(const CompressedRows& rows, int count, ShiftInvertReport* report = nullptr);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelbrix
