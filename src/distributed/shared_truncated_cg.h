#pragma once

// The trust-region subproblem of a run shared among processes, solved on
// the entries of each process's own atoms: the single-process solver's
// iterations (unpreconditioned), each sum over the own entries added in row
// order and the processes' partial sums in rank order, each product through
// the ghost rows' exchanges.  Only the step is gathered whole, once.

#include <vector>

#include "distributed/local_hessian_product.h"
#include "minimize/truncated_cg.h"

namespace kelbrix {

// The solver's vectors: the own entries of the iterates and residuals, and
// the direction and its product over every local row (own and ghost).
struct SharedCgWorkspace {
  std::vector<double> x_old, x_new, r, r_new, d, q;
};

// truncated_cg's solve (no preconditioner) with the Hessian of `h`; g and s
// whole (3N) and the same on every process, as is the result.  Collective.
CgResult shared_truncated_cg(const LocalHessianProduct& h, const std::vector<double>& g, double delta, int m,
                             SharedCgWorkspace& work, std::vector<double>& s, CurvatureTest curvature);

// v . H v, v whole: its own entries multiplied through the ghost rows'
// exchanges, the sum over the own entries in row order, then over the
// processes in rank order.  Uses work's d and q.  Collective.
double shared_quadratic_form(const LocalHessianProduct& h, const double* v, SharedCgWorkspace& work);

}  // namespace kelbrix
