#include "decomposition/process_grid.h"

#include <gtest/gtest.h>

namespace kelbrix::testing {
namespace {

TEST(SurfaceMinimizingCounts, CutsTheLongEdgesFirst) {
  struct Case {
    int processes;
    std::array<double, 3> edges;
    std::array<int, 3> counts;
  };
  const Case cases[] = {
      {1, {5.0, 5.0, 5.0}, {1, 1, 1}},
      {8, {5.0, 5.0, 5.0}, {2, 2, 2}},
      {6, {5.0, 5.0, 5.0}, {1, 2, 3}},
      {7, {5.0, 5.0, 5.0}, {1, 1, 7}},    // a prime: slabs
      {4, {40.0, 10.0, 10.0}, {4, 1, 1}},  // a long box is cut across its length
      {6, {12.0, 6.0, 1.0}, {3, 2, 1}},
      {4, {10.0, 10.0, 0.0}, {2, 2, 1}},   // flat: never across the plane, and even
      {3, {10.0, 10.0, 0.0}, {1, 3, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(surface_minimizing_counts(c.processes, c.edges), c.counts) << c.processes << " " << c.edges[0];
  }
}

// Periodic along x over [-2, 10); open along y and z over the atoms' extent
// [0, 6] x [0, 1]: 3 x 2 x 1 sub-boxes.
TEST(HomeOf, WrapsPeriodicAxesClampsOpenOnesAndPutsFacesUpward) {
  const ProcessGrid grid = make_process_grid(6, {-2.0, -50.0, -50.0}, {12.0, 100.0, 100.0}, {true, false, false},
                                             {-9.0, 0.0, 0.0}, {9.0, 6.0, 1.0});
  ASSERT_EQ(grid.counts, (std::array<int, 3>{3, 2, 1}));
  struct Case {
    std::array<double, 3> position;
    int rank;
    std::array<std::int32_t, 3> shift;
  };
  const Case cases[] = {
      {{-2.0, 0.0, 0.0}, 0, {0, 0, 0}},
      {{2.0, 3.0, 0.5}, 3, {0, 0, 0}},     // on the faces x = 2 and y = 3: the upper sub-boxes
      {{10.0, 1.0, 0.0}, 0, {-1, 0, 0}},   // on the periodic face: the first sub-box, one box down
      {{-2.5, 1.0, 0.0}, 4, {1, 0, 0}},    // just below the box: the last sub-box
      {{35.0, 1.0, 0.0}, 0, {-3, 0, 0}},   // three boxes up
      {{5.0, -7.0, 9.0}, 2, {0, 0, 0}},    // outside the extent of the open axes
      {{5.0, 100.0, 0.0}, 3, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Home home = home_of(grid, c.position);
    EXPECT_EQ(home.rank, c.rank) << c.position[0] << " " << c.position[1];
    EXPECT_EQ(home.shift, c.shift) << c.position[0] << " " << c.position[1];
    EXPECT_EQ(grid.rank(grid.sub_box(c.rank)), c.rank);
  }
}

}  // namespace
}  // namespace kelbrix::testing
