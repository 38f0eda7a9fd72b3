#pragma once

// Where the time of a minimization goes; filled only when the caller asks for it.

namespace kelbrix {

struct MinimizerTimings {
  double position_update = 0.0;   // update_positions
  double neighbor_build = 0.0;    // NeighborList rebuilds
  double hessian_pattern = 0.0;   // bonded pattern and pattern renewals
  double full_evaluation = 0.0;   // energy, gradient and Hessian assembly
  double energy_only = 0.0;       // trial energies
  double compressed_rows = 0.0;   // conversion to compressed rows
  double engine = 0.0;            // trust-region engine calls (inner CG and products)
  double total = 0.0;             // the whole of run_minimizer
  int full_evaluations = 0;        // all of them, those at trial points included
  int energy_evaluations = 0;
  int trial_full_evaluations = 0;  // gradient acceptance: full evaluations at trial points
};

}  // namespace kelbrix
