#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/program_driver.h"

namespace kelbrix {
namespace {

TEST(CellListChoice, OnlyExactlyTwoCellsAlongXTurnsItOff) {
  struct Case {
    double length;
    double cutoff;
    bool expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {20.0, 8.0, false}, {20.0, 6.0, true},  {20.0, 12.0, true}, {19.9, 10.0, true},
      {20.0, 10.0, false}, {30.0, 10.0, true}, {-20.0, 8.0, false}, {20.0, 0.0, true},
      {0.0, 0.0, true},    {inf, 1.0, true},   {1e300, 1e-300, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_cell_list(c.length, c.cutoff), c.expected) << c.length << " / " << c.cutoff;
  }
}

TEST(SetupCoordinates, CopiesPositionsInIdentityOrder) {
  MolecularSystem system;
  system.atom_count = 3;
  system.atoms = Table(3, atom_column::count);
  for (int a = 1; a <= 3; ++a) {
    system.atoms(a, atom_column::x) = 10.0 * a + 1;
    system.atoms(a, atom_column::y) = 10.0 * a + 2;
    system.atoms(a, atom_column::z) = 10.0 * a + 3;
  }
  const std::vector<double> x = setup_coordinates(system);
  ASSERT_EQ(x.size(), 9u);
  EXPECT_EQ(x[4], 22.0);  // atom 2's y at position 5
  EXPECT_EQ(system.atom_order, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(SetupCoordinates, NoAtomsGiveAnEmptyVector) {
  MolecularSystem system;
  EXPECT_TRUE(setup_coordinates(system).empty());
}

}  // namespace
}  // namespace kelbrix
