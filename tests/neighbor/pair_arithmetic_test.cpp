#include "neighbor/pair_arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace kelbrix {
namespace {

// The shift without the division must equal the quotient rule for every d,
// in particular next to the ties at d = +-L/2 where the rounding of d / L decides.
TEST(TieToZeroShift, EqualsTheQuotientRuleEverywhere) {
  std::mt19937_64 engine(4);
  std::uniform_real_distribution<double> unit(-1.5, 1.5);
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(TieToZeroShift::applies(0.0));
  EXPECT_FALSE(TieToZeroShift::applies(-2.0));
  EXPECT_FALSE(TieToZeroShift::applies(inf));
  EXPECT_FALSE(TieToZeroShift::applies(std::nan("")));
  for (const double length : {1.0, 3.0, 10.0, 31.051638, 0.1, 7e-5, 123456.789, 1e-250, 1e250}) {
    ASSERT_TRUE(TieToZeroShift::applies(length));
    const TieToZeroShift shift(length);
    std::vector<double> ds{0.0, -0.0, inf, -inf, std::nan(""), 0.25 * length, length, -length};
    for (const double tie : {0.5 * length, -0.5 * length}) {
      double d = tie;
      for (int step = 0; step < 8; ++step) d = std::nextafter(d, -inf);
      for (int step = 0; step < 16; ++step, d = std::nextafter(d, inf)) ds.push_back(d);
      // Around d = L (1/2 + 2^-54), the last quotient that rounds to +-1/2.
      const double edge = std::copysign(std::fabs(length) * (0.5 + 0x1p-54), tie);
      for (const double e : {std::nextafter(edge, -inf), edge, std::nextafter(edge, inf)}) ds.push_back(e);
    }
    for (int k = 0; k < 20000; ++k) ds.push_back(unit(engine) * length);
    for (const double d : ds) {
      const double expected = tie_to_zero_image_shift(d, length);
      EXPECT_EQ(shift(d), expected) << "d " << d << " L " << length;
    }
  }
}

}  // namespace
}  // namespace kelbrix
