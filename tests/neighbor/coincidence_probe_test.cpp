#include "neighbor/coincidence_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "neighbor_test_support.h"
#include "parallel/thread_team.h"

namespace kelbrix {
namespace {

using testing::Point;
using testing::positions_of;
using testing::random_points;

constexpr double kRadius = 1e-9;
const Point kLo{-3.0, 0.0, 2.0};
const Point kBox{20.0, 21.0, 22.0};

bool probe(const std::vector<Point>& points, bool periodic) {
  CoincidenceWorkspace workspace;
  return atoms_may_coincide(positions_of(points), kRadius, periodic, kLo, kBox, workspace);
}

TEST(CoincidenceProbe, AtomsApartPassAndEveryPlantedClosePairIsFound) {
  std::mt19937_64 engine(3);
  std::normal_distribution<double> normal(0.0, 1.0);
  for (const bool periodic : {false, true}) {
    auto points = random_points(2000, kLo, kBox, 17u);
    EXPECT_FALSE(probe(points, periodic));
    for (int trial = 0; trial < 200; ++trial) {
      // A copy of some atom moved by up to the radius in a random direction
      // (the probe's fine cells are 2^20 radii wide, so every trial also
      // tests copies that land in the cell next door now and then).
      auto planted = points;
      const Point& original = points[static_cast<std::size_t>(trial) * 7];
      const Point direction{normal(engine), normal(engine), normal(engine)};
      const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                      direction[2] * direction[2]);
      const double distance = kRadius * (trial % 2 == 0 ? 1.0 : 0.01 * (trial % 100));
      Point copy = original;
      for (std::size_t d = 0; d < 3; ++d) copy[d] += distance * direction[d] / length;
      planted.push_back(copy);
      ASSERT_TRUE(probe(planted, periodic)) << "trial " << trial;
    }
  }
}

// Enough atoms that the team shares the probe: a close pair is found in
// whichever member's atoms and blocks it lies, on every thread count.
TEST(CoincidenceProbe, SharedAmongThreadsFindsTheSamePairs) {
  const auto points = random_points(40000, kLo, kBox, 29u);
  for (const bool periodic : {false, true}) {
    for (const int threads : {1, 2, 3, 4}) {
      set_thread_count(threads);
      EXPECT_FALSE(probe(points, periodic)) << threads << " threads";
      for (const std::size_t original : {std::size_t{5}, std::size_t{20011}, std::size_t{39990}}) {
        auto planted = points;
        Point copy = points[original];
        copy[1] += 0.3 * kRadius;
        planted.insert(planted.begin() + static_cast<std::ptrdiff_t>(original / 2), copy);
        EXPECT_TRUE(probe(planted, periodic)) << threads << " threads, atom " << original;
      }
    }
  }
  set_thread_count(configured_thread_count());
}

TEST(CoincidenceProbe, FineCellFacesDoNotHideAClosePair) {
  // Two atoms either side of a face of the fine grid, along each axis and
  // along all three at once.
  const double edge = kRadius / kCoincidenceCellsPerRadius;
  for (const bool periodic : {false, true}) {
    for (int axes = 1; axes < 8; ++axes) {
      Point a{}, b{};
      for (std::size_t d = 0; d < 3; ++d) {
        const double origin = periodic ? kLo[d] : 0.0;
        const double face = origin + (1000.0 - kCoincidenceGridPhase) * edge;
        const double offset = (axes >> d) & 1 ? 0.3 * kRadius : 0.0;
        a[d] = face - offset;
        b[d] = face + offset;
      }
      EXPECT_TRUE(probe({a, b, {1.0, 1.0, 3.0}}, periodic)) << axes;
    }
  }
}

TEST(CoincidenceProbe, FacesBetweenBlocksDoNotHideAClosePair) {
  // Among 2,000 atoms, a close pair straddling x = lo + k L / m, for every
  // count m of blocks along x the probe may choose here.
  const auto points = random_points(2000, kLo, kBox, 23u);
  for (int m = 2; m <= 12; ++m) {
    for (int k = 1; k < m; ++k) {
      const double x = kLo[0] + kBox[0] * k / m;
      auto planted = points;
      planted.push_back({x - 0.3 * kRadius, 5.0, 7.0});
      planted.push_back({x + 0.3 * kRadius, 5.0, 7.0});
      EXPECT_TRUE(probe(planted, true)) << k << " / " << m;
    }
  }
}

TEST(CoincidenceProbe, ImagesAcrossThePeriodicBoxCoincide) {
  // Same y and z, x at the two faces: one box length apart, so the images
  // coincide in a periodic box and the atoms are far apart in an open one.
  const std::vector<Point> points{{kLo[0], 4.0, 9.0}, {kLo[0] + kBox[0], 4.0, 9.0}, {1.0, 1.0, 3.0}};
  EXPECT_TRUE(probe(points, true));
  EXPECT_FALSE(probe(points, false));
  // Coordinates outside the box are folded in.
  EXPECT_TRUE(probe({{1.0, 2.0, 3.0}, {1.0 + 2 * kBox[0], 2.0 - kBox[1], 3.0}}, true));
}

TEST(CoincidenceProbe, AtomsWithoutFiniteCoordinatesAreLeftOut) {
  const double nan = std::nan("");
  EXPECT_FALSE(probe({{nan, 1.0, 1.0}, {nan, 1.0, 1.0}, {INFINITY, 2.0, 2.0}, {INFINITY, 2.0, 2.0}},
                     false));
}

}  // namespace
}  // namespace kelbrix
