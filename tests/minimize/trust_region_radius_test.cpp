#include "minimize/trust_region_radius.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelbrix {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(NanMinMax, YieldTheSecondOperandWhenEitherIsNan) {
  EXPECT_EQ(min_or_second(1.0, 2.0), 1.0);
  EXPECT_EQ(max_or_second(1.0, 2.0), 2.0);
  EXPECT_EQ(min_or_second(nan, 2.0), 2.0);
  EXPECT_EQ(max_or_second(nan, 2.0), 2.0);
  EXPECT_TRUE(std::isnan(min_or_second(2.0, nan)));
  EXPECT_TRUE(std::isnan(max_or_second(2.0, nan)));
}

TEST(RadiusAlpha, ThreeWithoutPositiveCurvatureElseBoundedBelowByAQuarter) {
  EXPECT_EQ(radius_alpha(0.0, -1.0), 3.0);
  EXPECT_EQ(radius_alpha(-1.0, -1.0), 3.0);
  EXPECT_EQ(radius_alpha(1.0, -4.0), 2.0);   // -0.5 * -4 / 1
  EXPECT_EQ(radius_alpha(1.0, -0.1), 0.25);  // 0.05 raised to 0.25
  EXPECT_TRUE(std::isnan(radius_alpha(nan, -1.0)));
}

struct RadiusCase {
  const char* name;
  RadiusInputs in;
  double expected;
};

TEST(UpdatedRadius, RulesAppliedInSequence) {
  const RadiusCase cases[] = {
      // Very good step: rule 1 alone, bounded by 3 D.
      {"good, long step", {1.0, 1.0, 0, 1.0, 1.0, 3.0}, 3.0},
      {"good, short step", {1.0, 1.0, 0, 1.0, 1.0, 0.25}, 1.0},
      {"good, moderate", {1.0, 0.5, 0, 1.0, 1.0, 1.5}, 1.5},
      // a < 0.75 p only: max(D/4, min(alpha s, 3D)) after rule 1.
      {"fair", {1.0, 1.0, 0, 0.5, 1.0, 0.25}, 0.25},
      // a < 0.25 p: rules 1, 2, 3.
      {"poor", {1.0, 1.0, 0, 0.2, 1.0, 0.25}, 0.125},
      // Tiny positive decrease: rules 1 to 4 in turn.
      {"tiny decrease", {1.0, 1.0, 0, 1e-6, 1.0, 0.25}, 0.0625},
      // NaN trial energy: a and alpha NaN; rule 1 gives 3 D, rule 5 min(s/4, 1.5 D).
      {"NaN energy, short step", {1.0, 1.0, 0, nan, 1.0, nan}, 0.25},
      {"NaN energy, long step", {1.0, 10.0, 0, nan, 1.0, nan}, 1.5},
      // Non-positive prediction: rule 6 caps at half the running value.
      {"p <= 0", {1.0, 1.0, 0, 0.5, -1.0, 3.0}, 1.5},
      {"p = 0, a = 0", {1.0, 1.0, 0, 0.0, 0.0, 3.0}, 1.5},
      // Clipping to ||s|| only while exactly one step has been accepted.
      {"clip at one accepted", {4.0, 1.0, 1, 1.0, 1.0, 0.25}, 1.0},
      {"no clip at none", {4.0, 1.0, 0, 1.0, 1.0, 0.25}, 4.0},
      {"no clip at two", {4.0, 1.0, 2, 1.0, 1.0, 0.25}, 4.0},
      {"clip keeps the smaller", {0.5, 1.0, 1, 1.0, 1.0, 0.25}, 0.5},
  };
  for (const RadiusCase& c : cases) EXPECT_EQ(updated_radius(c.in), c.expected) << c.name;
}

// After a trial whose energy is not finite the radius is finite and smaller
// than the one the step was computed with, so such trials cannot repeat for ever.
TEST(RadiusAfterNonFiniteTrial, AlwaysFiniteAndSmaller) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(radius_after_non_finite_trial(1.0, 0.25), 0.25);  // the rules already shrink it
  EXPECT_EQ(radius_after_non_finite_trial(1.0, 1.5), 0.5);    // a NaN step made them grow it
  EXPECT_EQ(radius_after_non_finite_trial(1.0, 1.0), 0.5);
  EXPECT_EQ(radius_after_non_finite_trial(1.0, nan), 0.5);
  EXPECT_EQ(radius_after_non_finite_trial(1.0, -1.0), 0.5);
  EXPECT_EQ(radius_after_non_finite_trial(inf, inf), std::numeric_limits<double>::max());
  EXPECT_EQ(radius_after_non_finite_trial(nan, 1.0), 0.0);
  EXPECT_EQ(radius_after_non_finite_trial(0.0, 0.0), 0.0);  // the radius test then stops the run
}

}  // namespace
}  // namespace kelbrix
