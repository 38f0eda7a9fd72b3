#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include "hessian/hessian_matrix.h"
#include "minimize/minimizer_timings.h"
#include "minimize/offloaded_evaluations.h"
#include "minimize/protocol.h"
#include "model/molecular_system.h"

namespace kelbrix {

// What the program does at the points of a minimization that are its own.
// Either may be empty.
struct MinimizerHooks {
  // Writes an interim run report with the current energy: once when a new
  // iterate first reaches interim_report_energy, and after every stop test
  // once the radius has fallen below TR_RADIUS_MIN at a new iterate.
  std::function<void(double energy)> interim_report;
  // The run has stopped: the stop message and the log's stop block are
  // written.  The program waits for the user here; the minimizer then writes
  // the stop message once more and returns.
  std::function<void(StopReason reason)> stopped;
  // Asked at every stop test (after each step, acceptance and new iterate)
  // that no other stop holds: true stops the run with
  // StopReason::interrupted, the atom tables holding the last iterate of the
  // log (never a trial, nor an accepted point not yet logged).
  std::function<bool()> interrupt_requested;
  // Not null: the evaluations are made there (no neighbor list nor Hessian of
  // the whole system is built here), and the Hessian is its operator.
  OffloadedEvaluations* evaluations = nullptr;
  // False: "iterate_TRUST.dat" and "ErrorLoger" are another process's to
  // write (the console echo goes to `console` all the same).
  bool writes_files = true;
};

// Runs one minimization from `start` (n = 3N coordinates, taken: the iteration's first point) within
// `limits` and with `options`, keeping `progress` up to date.  The final coordinates reach the
// atom tables through update_positions.  Writes "iterate_TRUST.dat" and
// "ErrorLoger" in the working directory and echoes the log and the stop
// messages on `console`.  `timings`, when not null, receives the time of each
// kind of work.  Under an embedded-atom potential `hessian` is left holding
// only the pair-local blocks, the embedding part going to products, unless
// `options` asks for the stored blocks or for the bonded preconditioner.
void run_minimizer(MolecularSystem& system, const RunSettings& settings, HessianMatrix& hessian,
                   std::vector<double> start, int n, const MinimizeLimits& limits,
                   const MinimizeOptions& options, MinimizeProgress& progress, std::ostream& console,
                   const MinimizerHooks& hooks = {},
                   MinimizerTimings* timings = nullptr);

// Interim run reports are written once when a new iterate reaches this energy
// (exact in single precision).
inline constexpr double interim_report_energy = -441.90765380859375;

}  // namespace kelbrix
