#pragma once

#include <cstddef>
#include <vector>

namespace kelbrix {

// The lowest eigenvalues of a symmetric n x n matrix in ascending order, with
// unit eigenvectors: vector k occupies vectors[k * n .. k * n + n - 1].
struct Eigenpairs {
  int n = 0;
  std::vector<double> values;
  std::vector<double> vectors;

  int count() const { return static_cast<int>(values.size()); }
  const double* vector(int k) const { return vectors.data() + static_cast<std::size_t>(k) * n; }
  double* vector(int k) { return vectors.data() + static_cast<std::size_t>(k) * n; }
};

// Gives every eigenvector the sign that makes its entry of largest magnitude
// (the first such) positive, so that the output does not depend on the solver.
void fix_eigenvector_signs(Eigenpairs& pairs);

}  // namespace kelbrix
