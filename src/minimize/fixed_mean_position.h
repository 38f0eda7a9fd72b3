#pragma once

// The mesh sum of kspace_style pppm depends, by about its accuracy, on where
// the atoms sit relative to the mesh points, although the Ewald energy it
// approximates is the same for every rigid translation of a periodic system.
// Near a minimum that ripple is all that is left along the three
// translations: their curvature is about a millionth of the softest physical
// mode, the gradient keeps a component along them, and the steps drift the
// whole system along the mesh, each landing elsewhere on the ripple.  So with
// the mesh in a periodic box the minimizer holds the mean position of the
// atoms fixed: it minimizes on the plane sum_a x_a = const, whose gradient is
// P g and whose Hessian is P H P, P removing the mean of each axis.

#include <array>
#include <vector>

#include "kspace/reciprocal_sum.h"
#include "model/molecular_system.h"
#include "parallel/thread_team.h"

namespace kelbrix {

// Whether the minimizer holds the mean position fixed: the mesh method in a
// box periodic along all three axes.
bool holds_mean_position(const RunSettings& settings);

// g := P g: the mean of every axis (summed in atom order) taken from its entries.
void remove_mean_per_axis(std::vector<double>& g);

// The mesh part of the Hessian as the minimizer multiplies by it on that
// plane.  For v on the plane (every solve direction is), P H v = H v -
// sum_c u_c (w_c . v) / N with u_c the unit translation of axis c (1 at each
// atom's c entry) and w_c = H u_c; H u_c is the mesh part's alone, since
// every other term is invariant under translation.
class MeanFreeMeshProduct {
 public:
  // Forms the w_c of the reciprocal sum at a new iterate, which must outlive
  // the products that follow.
  void capture(ReciprocalSum& reciprocal, int n);

  // Adds the entries in `rows` of P H_mesh v to y; called by every member of
  // `team`, as a HessianAddend.
  void add_product(ThreadTeam& team, int member, const double* v, double* y, IndexRange rows);

 private:
  ReciprocalSum* reciprocal_ = nullptr;
  std::array<std::vector<double>, 3> w_;  // H_mesh u_c
};

}  // namespace kelbrix
