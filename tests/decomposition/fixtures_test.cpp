// Small boxes cut into three slabs along x, [0, 4), [4, 8), [8, 12), the
// box periodic along x: elements and pairs that cross the slabs' faces.
#include <gtest/gtest.h>

#include "decomposition/bonded_ownership.h"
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

// Atoms i, j, k, l on three processes; the anchor j's owner computes it,
// holding i and l only as bonded partners (the cut-off is short).
TEST(DihedralOnThreeProcesses, IsComputedByTheAnchorsOwnerWithEveryAtom) {
  struct Case {
    const char* name;
    std::vector<Point> atoms;
    int anchor_rank;
    std::array<Shift, 4> images;  // of i, j, k, l on the anchor's owner
  };
  const Case cases[] = {
      {"inside the box", {{3.6, 1.0, 1.0}, {4.6, 1.2, 1.0}, {5.4, 1.0, 1.6}, {9.2, 1.1, 1.4}}, 1, {}},
      {"across the periodic face",
       {{11.6, 1.0, 1.0}, {0.4, 1.2, 1.0}, {1.5, 1.0, 1.6}, {5.3, 1.1, 1.4}},
       0,
       {Shift{-1, 0, 0}, Shift{}, Shift{}, Shift{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSystem t = slab_box(c.atoms, 1.0);
    t.add_dihedral(1, 2, 3, 4, {1.0, 1.0, 3.0});
    t.build();
    wrap_periodic_axes(t.system, {true, false, false});
    const std::vector<double> reach = partner_reach(t.system, t.settings, bonded_elements(t.system));
    const Decomposed d = decompose(t.system, t.settings, 3, 1.0, reach);
    ASSERT_EQ(d.grid.counts, (std::array<int, 3>{3, 1, 1}));
    std::set<int> owners;
    for (const Home& h : d.home) owners.insert(h.rank);
    ASSERT_EQ(owners.size(), 3u);
    EXPECT_EQ(d.home[1].rank, c.anchor_rank);
    for (int a = 0; a < 4; ++a) {
      EXPECT_TRUE(d.holds(c.anchor_rank, a + 1, c.images[static_cast<std::size_t>(a)])) << "atom " << a + 1;
    }
    // The cut-off alone leaves atom l (3 from j) out: the partner rule brings it.
    const Decomposed without = decompose(t.system, t.settings, 3, 1.0, {});
    EXPECT_FALSE(without.holds(c.anchor_rank, 4, c.images[3]));
  }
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
    const Decomposed d = decompose(t.system, t.settings, 3, 1.0, {});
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

// A bond stretched far (as a rejected trial step leaves it) widens the ghost
// radius of its partner only: the anchor (j) and the atoms of other
// elements keep the pair radius.
TEST(PartnerReach, IsEachPartnersOwnDistanceToItsAnchor) {
  TestSystem t = slab_box({{1.0, 1.0, 1.0}, {2.0, 1.0, 1.0}, {2.0, 2.0, 1.0}, {11.0, 2.0, 1.0}}, 1.0);
  t.add_bond(1, 2, 300.0, 1.0);
  t.add_bond(4, 3, 300.0, 1.0);  // 9 apart inside the box, 3 across its periodic face
  t.build();
  const std::vector<double> reach = partner_reach(t.system, t.settings, bonded_elements(t.system));
  ASSERT_EQ(reach.size(), 4u);
  EXPECT_DOUBLE_EQ(reach[0], 1.0);
  EXPECT_DOUBLE_EQ(reach[1], 0.0);
  EXPECT_DOUBLE_EQ(reach[2], 0.0);
  EXPECT_NEAR(reach[3], 3.0, 1e-12);  // placed as the bond term places it: the nearest image
  EXPECT_EQ(ghost_radii({1, 2, 3, 4}, reach, 2.0), (std::vector<double>{2.0, 2.0, 2.0, 3.0}));
}

}  // namespace
}  // namespace kelbrix::testing
