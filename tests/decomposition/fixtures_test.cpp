// Small boxes cut into three slabs along x, [0, 4), [4, 8), [8, 12), the
// box periodic along x: what crosses the slabs' faces.
#include <gtest/gtest.h>

#include "decomposition/decomposed_system.h"
#include "decomposition/owned_pairs.h"
#include "forcefield/test_system.h"

namespace kelbrix::testing {
namespace {

TestSystem slab_box(const std::vector<Point>& atoms, double cutoff) {
  TestSystem t;
  t.settings.partly_periodic_axes = {true, false, false};
  t.system.box_lo = {0.0, 0.0, 0.0};
  t.system.box_hi = {12.0, 3.0, 3.0};
  t.system.box_length = {12.0, 3.0, 3.0};
  t.enable_pairs(cutoff);
  for (const Point& p : atoms) t.add_atom(p);
  return t;
}

// The pair (1, 2, s) belongs to the owner of atom 1, whichever side of the
// periodic face it is on; the other processes list nothing (atoms 3 and 4,
// far from both, give the open axes their extent).
TEST(PairAcrossPeriodicFace, IsComputedOnceWithItsShift) {
  struct Case {
    Point first, second;
    Shift shift;
    int rank;
  };
  const Case cases[] = {
      {{11.8, 1.0, 1.0}, {0.3, 1.2, 1.0}, {1, 0, 0}, 2},
      {{0.3, 1.2, 1.0}, {11.8, 1.0, 1.0}, {-1, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    TestSystem t = slab_box({c.first, c.second, {6.0, 0.0, 0.0}, {6.0, 3.0, 3.0}}, 1.0);
    t.build();
    wrap_periodic_axes(t.system, {true, false, false});
    const Decomposed d = decompose(t.system, t.settings, 3, 1.0);
    ASSERT_EQ(d.grid.counts, (std::array<int, 3>{3, 1, 1}));
    for (int rank = 0; rank < 3; ++rank) {
      const NeighborList list = owned_pairs(d.local[static_cast<std::size_t>(rank)], t.system.box_length, 1.0);
      if (rank != c.rank) {
        EXPECT_EQ(list.pair_count, 0) << rank;
        continue;
      }
      ASSERT_EQ(list.pair_count, 1);
      EXPECT_EQ(list.pair_first[0], 1);
      EXPECT_EQ(list.pair_second[0], 2);
      EXPECT_EQ((Shift{list.shift_x[0], list.shift_y[0], list.shift_z[0]}), c.shift);
    }
  }
}

}  // namespace
}  // namespace kelbrix::testing
