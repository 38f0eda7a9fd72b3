#pragma once

// How the trust-region engine judges a trial step and adapts the radius.

#include <cstdint>

namespace kelbrix {

// min and max that yield their second operand when either operand is NaN; the
// radius rules are written with the operand order they need.
inline double min_or_second(double u, double v) {
  if (u != u || v != v) return v;
  return u < v ? u : v;
}
inline double max_or_second(double u, double v) {
  if (u != u || v != v) return v;
  return u > v ? u : v;
}

// Step-length factor alpha from phi = E(trial) - E(ref) - g.s and gs = g.s.
double radius_alpha(double phi, double gs);

// What the radius rules read about one judged trial step.
struct RadiusInputs {
  double delta;          // radius the step was computed with
  double step_norm;      // ||s||
  std::int64_t accepted_steps;  // accepted steps before this trial
  double actual;         // a: reference energy - trial energy
  double predicted;      // p: predicted reduction of the quadratic model
  double alpha;          // from radius_alpha
};

// The new radius after the six rules, applied in sequence.
double updated_radius(const RadiusInputs& in);

// The radius after a trial whose energy is not finite: `ruled` (the rules'
// value) when it is finite and below `delta`, the radius the step was computed
// with; else half of `delta`.  Such trials thus always shrink the radius, which
// then reaches TR_RADIUS_MIN or zero: the same trial cannot come back for ever.
double radius_after_non_finite_trial(double delta, double ruled);

}  // namespace kelbrix
