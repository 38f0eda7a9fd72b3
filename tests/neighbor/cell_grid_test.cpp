#include "neighbor/cell_grid.h"

#include <gtest/gtest.h>

#include <limits>

#include "neighbor/neighbor_test_support.h"
#include "neighbor/pair_builders.h"

namespace kelbrix {
namespace {

// 2^21 cut-offs along every axis, the largest box the cell list serves: 2^63
// cells, one more than an int64 holds, while the largest key still fits.
TEST(CellGrid, LargestGridCountsWithoutOverflow) {
  const double side = 2097152.0;
  const CellGrid grid({side, side, side}, 1.0);
  EXPECT_EQ(grid.cell_count(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(grid.key(grid.n[0] - 1, grid.n[1] - 1, grid.n[2] - 1), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(CellGrid({30.0, 40.0, 50.0}, 10.0).cell_count(), 60);

  NeighborList list;
  cell_list_pairs(testing::positions_of({{0.0, 0.0, 0.0}, {0.5, 0.0, 0.0}, {side - 0.25, 0.0, 0.0}}),
                  {0.0, 0.0, 0.0}, {side, side, side}, 1.0, list);
  EXPECT_EQ(list.pair_count, 3);  // atom 3 meets both others across the periodic face
}

}  // namespace
}  // namespace kelbrix
