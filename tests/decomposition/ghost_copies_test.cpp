#include "decomposition/ghost_copies.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kelbrix::testing {
namespace {

using Point = std::array<double, 3>;
using Shift = std::array<std::int32_t, 3>;

// The copies of one atom, the grid made over the open extent [0, 3] x [0, 3]
// before the atoms moved: along x every image within the radius, however
// many sub-boxes away; past the extent the end sub-boxes still reach it.
TEST(GhostCopies, ReachEverySubBoxWithinTheRadius) {
  const ProcessGrid grid =
      make_process_grid(3, {0.0, 0.0, 0.0}, {12.0, 3.0, 3.0}, {true, false, false}, {0.0, 0.0, 0.0}, {12.0, 3.0, 3.0});
  ASSERT_EQ(grid.counts, (std::array<int, 3>{3, 1, 1}));
  struct Case {
    Point position;
    double radius;
    std::vector<std::pair<int, Shift>> copies;
  };
  const Case cases[] = {
      {{6.0, 1.0, 1.0}, 1.0, {}},
      {{3.9, 10.0, 1.0}, 1.0, {{1, {0, 0, 0}}}},   // past the extent along y
      {{0.5, -5.0, 9.0}, 1.0, {{2, {1, 0, 0}}}},   // across the periodic face, up one box
      {{6.0, 1.0, 1.0}, 5.0, {{0, {0, 0, 0}}, {2, {0, 0, 0}}}},
      // Past the half box: images of the atom reach its own sub-box and both others twice.
      {{6.0, 1.0, 1.0}, 9.0, {{0, {-1, 0, 0}}, {0, {0, 0, 0}}, {2, {0, 0, 0}}, {2, {1, 0, 0}}}},
      // Images 6 and 10 away, not 14.
      {{6.0, 1.0, 1.0}, 13.0,
       {{0, {-1, 0, 0}}, {0, {0, 0, 0}}, {1, {-1, 0, 0}}, {1, {1, 0, 0}}, {2, {0, 0, 0}}, {2, {1, 0, 0}}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, Shift>> copies;
    for (const GhostCopy& copy : ghost_copies(grid, {c.position}, {c.radius})) copies.push_back({copy.rank, copy.shift});
    EXPECT_EQ(copies, c.copies) << c.position[0] << " " << c.position[1] << " radius " << c.radius;
  }
}

// Beyond the pair radius a process gets an atom once, for its bonded
// elements, and only when no image within the pair radius reaches it; the
// owner gets none.
TEST(GhostCopies, BeyondThePairRadiusGoOncePerProcess) {
  const ProcessGrid grid =
      make_process_grid(3, {0.0, 0.0, 0.0}, {12.0, 3.0, 3.0}, {true, false, false}, {0.0, 0.0, 0.0}, {12.0, 3.0, 3.0});
  struct Case {
    double radius, every_image_within;
    std::vector<std::pair<int, Shift>> copies;
  };
  const Case cases[] = {
      {13.0, 1.0, {{0, {-1, 0, 0}}, {2, {0, 0, 0}}}},
      {13.0, 5.0, {{0, {0, 0, 0}}, {2, {0, 0, 0}}}},
      {13.0, 9.0, {{0, {-1, 0, 0}}, {0, {0, 0, 0}}, {2, {0, 0, 0}}, {2, {1, 0, 0}}}},
      {13.0, 0.0, {{0, {-1, 0, 0}}, {2, {0, 0, 0}}}},
      {1.0, 0.0, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, Shift>> copies;
    for (const GhostCopy& copy : ghost_copies(grid, {{6.0, 1.0, 1.0}}, {c.radius}, c.every_image_within)) {
      copies.push_back({copy.rank, copy.shift});
    }
    EXPECT_EQ(copies, c.copies) << "radius " << c.radius << " every image within " << c.every_image_within;
  }
}

}  // namespace
}  // namespace kelbrix::testing
