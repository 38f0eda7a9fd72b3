#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelbrix {

// The per-pair arithmetic shared by the plain and the fast searches, so that
// both compute every distance with the same operations in the same order.

// Minimum-image shift along one axis: the nearest whole number of d / L, halves
// away from zero.
inline double rounded_image_shift(double d, double box_length) { return std::round(d / box_length); }

// Cell-list shift along one axis: -1 for t < -0.5, 0 for -0.5 <= t <= 0.5,
// +1 for t > 0.5, with t = d / L.
// Written without branches so that loops over many pairs vectorise.
inline double tie_to_zero_image_shift(double d, double box_length) {
  const double t = d / box_length;
  return (t > 0.5 ? 1.0 : 0.0) - (t < -0.5 ? 1.0 : 0.0);
}

// tie_to_zero_image_shift without the division, for a box length L for which
// applies(L) holds.  The quotient t = d / L is correctly rounded, and the
// doubles next to 0.5 are 0.5 - 2^-54 and 0.5 + 2^-53, so fl(t) > 0.5 exactly
// when d / L > 0.5 + 2^-54, that is when d - L/2 > L 2^-54; for L/4 <= d <= L
// the difference d - L/2 is exact (Sterbenz), for smaller d it is negative and
// for larger d far above L 2^-54, so the comparison of doubles decides as the
// quotient would.  The same holds for fl(t) < -0.5 and d + L/2 < -L 2^-54.
// NaN gives 0, as the quotient does.
class TieToZeroShift {
 public:
  // L/2 and L 2^-54 are exact: L is positive, finite and far from underflow.
  static bool applies(double length) { return length >= 0x1p-900 && length <= 0x1p+1000; }

  explicit TieToZeroShift(double length) : half_(0.5 * length), tiny_(std::ldexp(length, -54)) {}

  double operator()(double d) const {
    // Comparisons as integers, so that no branch depends on them.
    return static_cast<double>(static_cast<int>(d - half_ > tiny_) -
                               static_cast<int>(d + half_ < -tiny_));
  }

 private:
  double half_;
  double tiny_;
};

// dx^2 + dy^2 + dz^2, summed left to right.
inline double squared_length(double dx, double dy, double dz) { return dx * dx + dy * dy + dz * dz; }

// A listed shift as an integer; shifts of listed pairs are finite, the clamp
// only keeps absurd inputs from an undefined conversion.
inline std::int32_t shift_to_int(double s) {
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  if (!(s >= lo)) return std::numeric_limits<std::int32_t>::min();
  if (s > hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(s);
}

}  // namespace kelbrix
