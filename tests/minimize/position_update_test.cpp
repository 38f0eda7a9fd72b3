/*
 * These tests pin down how a flat coordinate vector, three values per atom, reaches the two
 * position tables. The atom table takes the values unchanged through the atom order. The wrapped
 * table is written only when the pair term is on: as a copy in an open box, or folded into the
 * half-open box range in a periodic one. Each test but the last builds its system with the helper
 * below, whose filler values show whether an entry was written.
 */
#include "minimize/position_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelbrix {
namespace {

// One atom per test coordinate, in a box with lo = (-1, 0, 2) and L = (4, 10, 0.5).
MolecularSystem system_with_atoms(int n) {
  MolecularSystem system;
  system.atom_count = n;
  // The three axes differ in origin and length, so a mix-up of axes changes the result. box_hi
  // must stay equal to lo + L, as in -1 + 4 = 3 along x.
  system.box_lo = {-1.0, 0.0, 2.0};
  system.box_length = {4.0, 10.0, 0.5};
  system.box_hi = {3.0, 10.0, 2.5};
  system.atoms = Table(n, atom_column::count);
  system.wrapped_atoms = Table(n, atom_column::count);
  for (int i = 1; i <= n; ++i) {
    system.atoms(i, atom_column::id) = i;
    system.wrapped_atoms(i, atom_column::id) = i;
    // The filler -99 lies outside the box on every axis, so no wrapped result can be mistaken for
    // it.
    for (int c = atom_column::x; c <= atom_column::z; ++c) system.wrapped_atoms(i, c) = -99.0;
    system.atom_order.push_back(i);
  }
  return system;
}

RunSettings settings(bool pair_enabled, bool periodic) {
  RunSettings s;
  s.pair_enabled = pair_enabled;
  s.periodic = periodic;
  return s;
}

TEST(UpdatePositions, ScattersThroughTheAtomOrder) {
  MolecularSystem system = system_with_atoms(2);
  // The first triple goes to row 2 and the second to row 1; an update that ignored the order would
  // swap them.
  system.atom_order = {2, 1};
  update_positions(system, settings(false, false), {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(system.atoms(2, atom_column::x), 1.0);
  EXPECT_EQ(system.atoms(2, atom_column::z), 3.0);
  EXPECT_EQ(system.atoms(1, atom_column::x), 4.0);
  EXPECT_EQ(system.atoms(1, atom_column::y), 5.0);
}

TEST(UpdatePositions, PairTermOffLeavesTheWrappedTableUntouched) {
  MolecularSystem system = system_with_atoms(1);
  // All three coordinates lie outside the box and periodic is on, so either a copy or a wrap would
  // replace the filler.
  update_positions(system, settings(false, true), {7.5, 11.0, 2.7});
  for (int c = atom_column::x; c <= atom_column::z; ++c) EXPECT_EQ(system.wrapped_atoms(1, c), -99.0);
}

TEST(UpdatePositions, OpenBoxCopiesThePositions) {
  MolecularSystem system = system_with_atoms(1);
  // Wrapping would turn 7.5 into -0.5, so the unchanged value shows that the box is ignored.
  update_positions(system, settings(true, false), {7.5, -11.0, 2.7});
  EXPECT_EQ(system.wrapped_atoms(1, atom_column::x), 7.5);
  EXPECT_EQ(system.wrapped_atoms(1, atom_column::y), -11.0);
  EXPECT_EQ(system.wrapped_atoms(1, atom_column::z), 2.7);
}

TEST(UpdatePositions, PeriodicBoxWrapsIntoLoToLoPlusL) {
  // The expected value is x - L * floor((x - lo) / L). For 7.5 that is 8.5 / 4 = 2.125, floor 2,
  // giving -0.5; for -2 it is -0.25, floor -1, giving 2.
  struct Case {
    double x;
    double wrapped;
  };
  // Along x: lo = -1, L = 4.
  const Case cases[] = {
      {3.0, -1.0},         // lo + L wraps to lo
      {-5.0, -1.0},        // lo - L wraps to lo
      {-1.0, -1.0},        // lo stays
      {0.5, 0.5},          // inside
      {7.5, -0.5},         // two lengths above
      {-2.0, 2.0},         // just below lo
      {-4.0e9 - 1.0, -1.0},  // 10^9 lengths below, in one step
      {4.0e9 + 0.5, 0.5},
  };
  for (const Case& c : cases) {
    MolecularSystem system = system_with_atoms(1);
    update_positions(system, settings(true, true), {c.x, 5.0, 2.25});
    // Exact comparison works because the inputs and results are multiples of 0.5 that a double
    // holds without rounding, even near 4e9.
    EXPECT_EQ(system.wrapped_atoms(1, atom_column::x), c.wrapped) << c.x;
    EXPECT_EQ(system.wrapped_atoms(1, atom_column::y), 5.0);
    EXPECT_EQ(system.wrapped_atoms(1, atom_column::z), 2.25);
    EXPECT_EQ(system.atoms(1, atom_column::x), c.x);  // the atom table keeps the unwrapped value
  }
}

TEST(UpdatePositions, CoordinatesBeyondThirtyTwoBitBoxCountsStayDefined) {
  MolecularSystem system = system_with_atoms(1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  update_positions(system, settings(true, true), {-1.0e300, nan, 2.25});
  const double x = system.wrapped_atoms(1, atom_column::x);
  // Doubles near 1e300 are spaced far wider than the box, so no particular position is meaningful;
  // only NaN or a value inside the box is accepted.
  EXPECT_TRUE(std::isnan(x) || (x >= -1.0 && x < 3.0)) << x;
  EXPECT_TRUE(std::isnan(system.wrapped_atoms(1, atom_column::y)));
}

TEST(UpdatePositions, RejectsAShortCoordinateVector) {
  MolecularSystem system = system_with_atoms(2);
  // Two atoms need six coordinates, so three must be refused.
  EXPECT_THROW(update_positions(system, settings(true, true), {1, 2, 3}), std::invalid_argument);
}

TEST(UpdatePositions, NoAtomsIsNothingToDo) {
  MolecularSystem system;
  EXPECT_NO_THROW(update_positions(system, settings(true, true), {}));
}

}  // namespace
}  // namespace kelbrix
