#pragma once

#include <functional>
#include <vector>

#include "hessian/hessian_matrix.h"
#include "io/console.h"
#include "minimize/minimizer_timings.h"
#include "model/molecular_system.h"

namespace kelbrix {

// Writes one interim run report block with the given energy.
using InterimReport = std::function<void(double energy)>;

// Runs one minimization from `start` (n = 3N coordinates, read only).  The
// final coordinates reach the atom tables through update_positions.  Writes
// "iterate_TRUST.dat" and "ErrorLoger" in the working directory.
void run_minimizer(MolecularSystem& system, const RunSettings& settings, HessianMatrix& hessian,
                   const std::vector<double>& start, int n, const MinimizeLimits& limits,
                   MinimizeProgress& progress,
                   const InterimReport& interim_report, Console& console);

// The same, adding the time of each kind of work to `timings` when it is not null.
void run_minimizer(MolecularSystem& system, const RunSettings& settings, HessianMatrix& hessian,
                   const std::vector<double>& start, int n, const MinimizeLimits& limits,
                   MinimizeProgress& progress,
                   const InterimReport& interim_report, Console& console,
                   MinimizerTimings* timings);

// Interim run reports are written once when a new iterate reaches this energy
// (exact in single precision).
inline constexpr double interim_report_energy = -441.90765380859375;

}  // namespace kelbrix
