#pragma once

// The two level-1 BLAS routines the minimizer uses, with their Fortran entry points.

#include <cstddef>

extern "C" {
double dnrm2_(const int* n, const double* x, const int* incx);
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
}

namespace kelbrix {

// Scaled Euclidean norm of x(0 .. n-1).
inline double blas_norm(int n, const double* x) {
  const int one = 1;
  return n > 0 ? dnrm2_(&n, x, &one) : 0.0;
}

// y := x for n entries.
inline void blas_copy(int n, const double* x, double* y) {
  const int one = 1;
  if (n > 0) dcopy_(&n, x, &one, y, &one);
}

}  // namespace kelbrix
