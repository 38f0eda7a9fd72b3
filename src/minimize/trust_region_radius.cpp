#include "minimize/trust_region_radius.h"

#include <cmath>
#include <limits>

namespace kelbrix {

double radius_alpha(double phi, double gs) {
  if (phi <= 0.0) return 3.0;
  return max_or_second(0.25, -0.5 * gs / phi);
}

double updated_radius(const RadiusInputs& in) {
  const double a = in.actual;
  const double p = in.predicted;
  const double alpha = in.alpha;
  const double sn = in.step_norm;
  // While exactly one step has been accepted the radius starts no larger than the step.
  double d = in.accepted_steps == 1 ? min_or_second(in.delta, sn) : in.delta;

  d = max_or_second(d, min_or_second(2.0 * alpha * sn, 3.0 * d));
  if (a < 0.75 * p) d = max_or_second(0.25 * d, min_or_second(alpha * sn, 3.0 * d));
  if (a < 0.25 * p) d = max_or_second(0.25 * d, min_or_second(alpha * sn, 0.5 * d));
  if (a < 0.0001 * p) d = min_or_second(max_or_second(alpha, 0.25) * sn, 0.5 * d);
  if (std::isnan(a)) d = min_or_second(max_or_second(alpha, 0.25) * sn, 0.5 * d);
  if (p <= 0.0) d = max_or_second(0.25 * d, min_or_second(alpha * sn, 0.5 * d));
  return d;
}

double radius_after_non_finite_trial(double delta, double ruled) {
  if (ruled >= 0.0 && ruled < delta) return ruled;  // false for NaN
  if (std::isnan(delta)) return 0.0;
  return std::isinf(delta) ? std::numeric_limits<double>::max() : 0.5 * delta;
}

}  // namespace kelbrix
