// The skyline store: its profile and addresses, and its conversion to
// compressed rows, on small worked examples.
#include "hessian/skyline_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "hessian_test_support.h"

namespace kelbrix {
namespace {

using testing::one_based_columns;
using testing::one_based_row_starts;
using testing::system_with;

// Shifts each 0-based diagonal position by one. The list has one entry more than there are
// columns, and the last entry is the stored count plus one: 22 for the 21 values of a single bond.
std::vector<long long> one_based_addresses(const SkylineProfile& profile) {
  std::vector<long long> out;
  for (const auto p : profile.diagonal_position) out.push_back(p + 1);
  return out;
}

// The skyline store of a system's bonded terms (pair term off).
SkylineStore bonded_store(const MolecularSystem& system, EquationMaps& maps) {
  // `maps` is an output: it is emptied and refilled, so a test can assemble through the very
  // equations that shaped the profile.
  return testing::skyline_store_for(system, false, maps);
}

TEST(SkylineProfile, SingleBondFillsTheUpperTriangleOfItsBlock) {
  const auto system = system_with(2, {.bonds = {{1, 2}}});
  EquationMaps maps;
  const auto store = bonded_store(system, maps);
  const auto& profile = store.profile();
  // Columns 1 to 6 each reach up to row 1, so column j has height j - 1. A column stores its
  // height plus one values, which makes 1+2+3+4+5+6 = 21.
  EXPECT_EQ(profile.column_height, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(one_based_addresses(profile), (std::vector<long long>{1, 2, 4, 7, 11, 16, 22}));
  EXPECT_EQ(profile.stored_count, 21);
  EXPECT_EQ(profile.max_height_plus_one, 6);
  EXPECT_EQ(maps.bond_equations, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(SkylineProfile, AtomsWithoutElementsStoreTheDiagonalAlone) {
  const auto system = system_with(2, {});
  EquationMaps maps;
  const auto store = bonded_store(system, maps);
  EXPECT_EQ(one_based_addresses(store.profile()), (std::vector<long long>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(store.profile().stored_count, 6);
}

TEST(SkylineProfile, BondBetweenFirstAndThirdAtomReachesOverTheSecond) {
  const auto system = system_with(3, {.bonds = {{1, 3}}});
  EquationMaps maps;
  const auto store = bonded_store(system, maps);
  // Atom 3 owns columns 7 to 9, which reach row 1 and so take heights 6, 7 and 8. Those columns
  // pass over the rows of atom 2, whose own columns stay at 0. The heights sum to 24, and the 9
  // diagonals bring the count to 33.
  EXPECT_EQ(store.profile().column_height, (std::vector<std::int32_t>{0, 1, 2, 0, 0, 0, 6, 7, 8}));
  EXPECT_EQ(store.profile().stored_count, 33);
}

TEST(SkylineProfile, AngleMapPutsTheVertexLast) {
  const auto system = system_with(3, {.angles = {{1, 2, 3}}});
  EquationMaps maps;
  fill_bonded_maps(system, maps);
  // Atom 2 is the vertex, so its equations 4 to 6 come after those of the end atoms 1 and 3.
  EXPECT_EQ(maps.angle_equations, (std::vector<int>{1, 2, 3, 7, 8, 9, 4, 5, 6}));
}

TEST(SkylineProfile, PairLeavingTheListShrinksThePattern) {
  auto system = system_with(3, {});
  system.neighbor_list.append(1, 3, 0, 0, 0);
  EquationMaps maps;
  EXPECT_EQ(testing::skyline_store_for(system, true, maps).profile().stored_count, 33);
  EXPECT_EQ(maps.pair_equations, (std::vector<int>{1, 2, 3, 7, 8, 9}));
  system.neighbor_list.clear();
  // The helper starts from empty maps and zero heights, so nothing of the former pair survives:
  // only the 9 diagonals remain.
  EXPECT_EQ(testing::skyline_store_for(system, true, maps).profile().stored_count, 9);
  EXPECT_TRUE(maps.pair_equations.empty());
}

TEST(SkylineProfile, HeightsOfHighEquationNumbersAreMeasuredFromRowOneMillion) {
  std::vector<std::int32_t> heights(1000010, 0);
  const int high[6] = {1000003, 1000004, 1000005, 1000006, 1000007, 1000008};
  raise_heights(heights, high, 6);
  // 1000003 - 1000000 = 3, although the lowest equation of the element would give 0.
  EXPECT_EQ(heights[1000002], 3);  // over-covers: the element itself starts at row 1000003
  EXPECT_EQ(heights[1000007], 8);
  const int mixed[6] = {999997, 999998, 999999, 1000000, 1000001, 1000002};
  raise_heights(heights, mixed, 6);
  // Here the lowest equation, 999997, lies below one million and is itself the top: 1000002 -
  // 999997 = 5.
  EXPECT_EQ(heights[1000001], 5);
}

TEST(SkylineProfile, StoredCountBeyondThirtyTwoBits) {
  // Atom 1 paired with every other atom: every column reaches row 1, n(n+1)/2 values.
  const int atoms = 30000;
  auto system = system_with(atoms, {});
  for (int b = 2; b <= atoms; ++b) system.neighbor_list.append(1, b, 0, 0, 0);
  EquationMaps maps;
  fill_pair_map(system, maps);
  SkylineProfile profile;
  // Only heights and addresses are computed. Allocating the values would take about 32 GB.
  profile.column_height.assign(3 * atoms, 0);
  raise_pair_heights(profile.column_height, maps.pair_equations);
  compute_addresses(profile);
  const std::int64_t n = 3 * atoms;
  // With n = 90000 this is 4,050,045,000, above the signed 32-bit limit of 2,147,483,647. `n` is
  // 64-bit so that the product does not overflow here either.
  EXPECT_EQ(profile.stored_count, n * (n + 1) / 2);
}

TEST(SkylineStore, SingleBondGivesTwentyOneRows) {
  const auto system = system_with(2, {.bonds = {{1, 2}}});
  EquationMaps maps;
  auto store = bonded_store(system, maps);
  double block[36];
  // No value is zero, so no entry is dropped, and all are distinct, so a misplaced one shows.
  for (int k = 0; k < 36; ++k) block[k] = 1.0 + k;
  store.assemble_block(maps.bond_equations.data(), 6, block);
  CompressedRows rows;
  store.convert_to_compressed_rows(rows);
  EXPECT_EQ(one_based_row_starts(rows), (std::vector<long long>{1, 7, 12, 16, 19, 21, 22}));
  EXPECT_EQ(one_based_columns(rows), (std::vector<int>{1, 2, 3, 4, 5, 6, 2, 3, 4, 5, 6, 3, 4, 5, 6,
                                                      4, 5, 6, 5, 6, 6}));
  // Entry (i, j), i <= j, receives S(j, i): the block stored by columns puts it at (i-1)*6 + (j-1).
  EXPECT_EQ(rows.csr_value[1], block[1]);   // (1, 2)
  EXPECT_EQ(rows.csr_value[6], block[7]);   // (2, 2)
  EXPECT_EQ(rows.csr_value[20], block[35]); // (6, 6)
}

TEST(SkylineStore, HeightsZeroOneTwoZeroThree) {
  SkylineStore store;
  store.profile().column_height = {0, 1, 2, 0, 3};
  compute_addresses(store.profile());
  store.allocate_values();
  const double ones[4] = {1, 1, 1, 1};
  // These pairs cover every off-diagonal place of the profile: 6 of them plus 5 diagonals give the
  // 11 entries expected below. Column 4 has height 0, so row 2 goes from column 3 straight to
  // column 5.
  for (const auto& [i, j] : {std::pair{1, 2}, {1, 3}, {2, 3}, {2, 5}, {3, 5}, {4, 5}}) {
    const int equations[2] = {i, j};
    store.assemble_block(equations, 2, ones);
  }
  CompressedRows rows;
  store.convert_to_compressed_rows(rows);
  EXPECT_EQ(one_based_row_starts(rows), (std::vector<long long>{1, 4, 7, 9, 11, 12}));
  EXPECT_EQ(one_based_columns(rows), (std::vector<int>{1, 2, 3, 2, 3, 5, 3, 5, 4, 5, 5}));
}

TEST(SkylineStore, ZerosAreDroppedOffTheDiagonalNaNIsKept) {
  const auto system = system_with(3, {.bonds = {{1, 2}}});
  EquationMaps maps;
  auto store = bonded_store(system, maps);
  double block[36];
  for (int k = 0; k < 36; ++k) block[k] = 2.0;
  block[0] = 0.0;             // diagonal (1, 1): kept although zero
  block[1] = 0.0;             // S(2, 1) -> entry (1, 2): dropped
  block[2] = -0.0;            // S(3, 1) -> entry (1, 3): dropped
  // NaN compares unequal to zero, so it does not count as a droppable entry.
  block[3] = std::nan("");    // S(4, 1) -> entry (1, 4): kept
  store.assemble_block(maps.bond_equations.data(), 6, block);
  CompressedRows rows;
  store.convert_to_compressed_rows(rows);
  // Row 1: diagonal, then columns 4, 5, 6; atom 3 (rows 7..9) holds zero diagonals alone.
  EXPECT_EQ(one_based_row_starts(rows), (std::vector<long long>{1, 5, 10, 14, 17, 19, 20, 21, 22, 23}));
  EXPECT_EQ(rows.csr_column[0], 0);
  EXPECT_EQ(rows.csr_value[0], 0.0);
  EXPECT_EQ(rows.csr_column[1], 3);
  EXPECT_TRUE(std::isnan(rows.csr_value[1]));
  // The last of the 22 entries is the diagonal (9, 9), which no element touches.
  EXPECT_EQ(rows.csr_value[21], 0.0);
}

TEST(SkylineStore, BlockOutsideTheProfileIsRejected) {
  const auto system = system_with(3, {.bonds = {{1, 2}}});
  EquationMaps maps;
  auto store = bonded_store(system, maps);
  // Atom 3 has no bond, so its columns 7 to 9 hold the diagonal block's own diagonal alone and
  // have no place for rows 1 to 3. The block is refused even though all its values are zero.
  const int equations[6] = {1, 2, 3, 7, 8, 9};
  const double block[36] = {};
  EXPECT_THROW(store.assemble_block(equations, 6, block), std::logic_error);
  // Three atoms give 9 equations, so 10 to 12 lie past the last column.
  const int beyond[6] = {4, 5, 6, 10, 11, 12};
  EXPECT_THROW(store.assemble_block(beyond, 6, block), std::logic_error);
}

}  // namespace
}  // namespace kelbrix
