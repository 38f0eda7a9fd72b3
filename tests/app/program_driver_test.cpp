#include <gtest/gtest.h>

#include "app/program_driver.h"

namespace kelbrix {
namespace {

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
