#include "minimize/stop_decision.h"

namespace kelbrix {

std::optional<StopReason> decide_stop(const StopTestInputs& pass, const MinimizeLimits& limits) {
  const bool radius_at_minimum = pass.delta <= limits.TR_RADIUS_MIN || !(pass.delta > 0.0);
  if (pass.new_iterate) {
    if (pass.norm_grad <= limits.GTOL) return StopReason::gradient_converged;
    if (radius_at_minimum) return StopReason::radius_at_minimum;
  }
  if (pass.cg_total > limits.Inner_CG_iter_max) return StopReason::cg_limit_exceeded;
  if (pass.accepted_steps > limits.Niter_max) return StopReason::iteration_limit_exceeded;
  if (radius_at_minimum) return StopReason::radius_at_minimum;
  return std::nullopt;
}

StopReason log_stop_reason(const MinimizeProgress& progress, const MinimizeLimits& limits) {
  if (progress.Niter > limits.Niter_max) return StopReason::iteration_limit_exceeded;
  if (progress.CGiter > limits.Inner_CG_iter_max) return StopReason::cg_limit_exceeded;
  if (limits.TR_RADIUS_MIN >= progress.delta || !(progress.delta > 0.0)) return StopReason::radius_at_minimum;
  return StopReason::gradient_converged;
}

}  // namespace kelbrix
