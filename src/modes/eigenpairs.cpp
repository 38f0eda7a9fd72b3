#include "modes/eigenpairs.h"

#include <cmath>

namespace kelbrix {

void fix_eigenvector_signs(Eigenpairs& pairs) {
  for (int k = 0; k < pairs.count(); ++k) {
    double* v = pairs.vector(k);
    int largest = 0;
    for (int i = 1; i < pairs.n; ++i) {
      if (std::fabs(v[i]) > std::fabs(v[largest])) largest = i;
    }
    if (pairs.n > 0 && v[largest] < 0.0) {
      for (int i = 0; i < pairs.n; ++i) v[i] = -v[i];
    }
  }
}

}  // namespace kelbrix
