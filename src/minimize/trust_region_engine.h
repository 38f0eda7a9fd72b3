#pragma once

// The trust-region Newton engine: a step from the current iterate, from the
// inner truncated CG solve of the quadratic model within the radius, and the
// judgement of its trial point, which adapts the radius.  The minimizer
// driver runs the iteration around them and provides the evaluations.

#include <cstdint>
#include <vector>

#include "hessian/compressed_rows.h"
#include "minimize/engine_trace.h"
#include "minimize/protocol.h"
#include "minimize/truncated_cg.h"

namespace kelbrix {

// What the engine keeps from one step to the next.
struct TrustRegionState {
  // Counted in 64 bits: a count past its 32-bit limit still compares above it.
  std::int64_t accepted_steps = 0;
  std::int64_t cg_total = 0;
  double reference_energy = 0.0;  // energy of the iterate the current step starts from
  double predicted_reduction = 0.0;
  // Trials judged since the last accepted step, and how many of them had an
  // energy or a reduction that is not finite.
  std::int64_t trials_since_accepted = 0;
  std::int64_t non_finite_trials_since_accepted = 0;
};

// Vectors and values the engine shares with the driver (all n entries long).
struct EngineData {
  std::vector<double>& x;          // current point; set to trial points, restored after a rejection
  const std::vector<double>& g;    // gradient at the current iterate
  std::vector<double>& s;          // step
  std::vector<double>& xc;         // copy of the current iterate
  SymmetricMatrixRef hessian;      // Hessian at the current iterate
  CgWorkspace& cg;                 // inner solver vectors (its q serves the engine's product too)
  double& energy;                  // energy of the last evaluation; restored after a rejection
  // Gradient acceptance only: the gradient at the trial point, written by the
  // evaluation that TrialEvaluation::energy_gradient asks for.
  const std::vector<double>* trial_gradient = nullptr;
  // The magnitude sum of the current iterate's energy (EnergyBreakdown::magnitude).
  double energy_magnitude = 0.0;
  // The part of the Hessian at the current iterate that only products give (none: null).
  const HessianAddend* hessian_addend = nullptr;
};

// Gradient acceptance judges a trial by the gradients at both ends of its step
// when the predicted reduction is at most this many times the energy's
// rounding level, estimated as the double-precision epsilon times the
// magnitude sum of the current iterate's energy.  Energy differences near a
// minimum scatter by a few times that level, so above the margin the energies
// still resolve the prediction to about 0.1 %.
inline constexpr double rounding_margin = 1e4;

// True when gradient acceptance judges a step of this predicted reduction by
// the gradients at both ends (a NaN prediction keeps the energy test).
bool judged_by_gradients(double predicted_reduction, double energy_magnitude);

// The reduction of the energy along s estimated from the gradients at both
// ends, -(g + g_trial).s / 2 (the trapezoid rule: exact for a quadratic), summed
// in index order.
double gradient_reduction(int n, const double* g, const double* g_trial, const double* s);

// What a trial point needs before it can be judged.
enum class TrialEvaluation {
  energy,           // its energy alone
  energy_gradient,  // its energy and gradient (gradient acceptance near the rounding level)
};

// The step from the iterate in x within `delta`: xc := x, s from the inner
// solve, x := x + s (the trial point), its predicted reduction, and its CG
// iterations added to the run's total.  Trace: the step's first component,
// then the record of the evaluation the trial needs.  `options` chooses the
// inner solver's curvature test, the acceptance of trial points and the
// preconditioner; with one, the radius is measured in its norm, factored
// here once for each Hessian.
TrialEvaluation propose_step(TrustRegionState& state, double delta, int n, EngineData& data, EngineTrace& trace,
                             const MinimizeOptions& options = {});

// How judge_trial found a trial point.
struct TrialVerdict {
  bool accepted = false;
  bool finite = true;   // its energy and reduction were finite
  double actual = 0.0;  // the actual reduction a
};

// Judges the trial point in x, evaluated as `evaluation` asked (data.energy,
// and for energy_gradient the trial gradient), and adapts `delta` by the
// radius rules.  It is accepted when a > 0; a trial whose energy or reduction
// is not finite (coincident atoms, an overflow) fails, whatever it compares
// as, and shrinks the radius.  Accepted: x stays, and the trace records it.
// Rejected: x and data.energy return to the iterate's.  With a preconditioner
// (`options`), the step's length is measured in its norm, as the radius is.
TrialVerdict judge_trial(TrustRegionState& state, double& delta, int n, EngineData& data, EngineTrace& trace,
                         TrialEvaluation evaluation, const MinimizeOptions& options = {});

}  // namespace kelbrix
