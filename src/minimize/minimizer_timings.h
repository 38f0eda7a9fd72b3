#pragma once

// Where the time of a minimization goes; filled only when the caller asks for it.

namespace kelbrix {

struct MinimizerTimings {
  double position_update = 0.0;   // update_positions
  double neighbor_build = 0.0;    // NeighborList rebuilds
  double hessian_pattern = 0.0;   // bonded pattern and pattern renewals
  double full_evaluation = 0.0;   // energy, gradient and Hessian assembly into its rows
  double energy_only = 0.0;       // trial energies
  double trial_gradient = 0.0;    // gradient acceptance: trial energies and gradients
  double engine = 0.0;            // trust-region engine calls (inner CG and products)
  double total = 0.0;             // the whole of run_minimizer
  int full_evaluations = 0;  // with the Hessian
  int energy_evaluations = 0;
  int trial_gradient_evaluations = 0;  // gradient acceptance: energy and gradient at trial points
};

}  // namespace kelbrix
