#include "neighbor/exclusion_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "neighbor_test_support.h"

namespace kelbrix {
namespace {

using testing::bond_table;

std::vector<int> row_of(const ExclusionTable& table, int a) {
  const auto row = table.row(a);
  return {row.begin(), row.end()};
}

TEST(ExclusionTable, ChainRowsFollowPartnerOrder) {
  const ExclusionTable table(bond_table({{1, 2}, {2, 3}, {3, 4}}), 3, 4);
  EXPECT_EQ(row_of(table, 1), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(row_of(table, 2), (std::vector<int>{1, 3, 2, 2, 4}));
  EXPECT_EQ(row_of(table, 3), (std::vector<int>{2, 4, 1, 3, 3}));
  EXPECT_EQ(row_of(table, 4), (std::vector<int>{3, 2, 4}));
  struct Case {
    int a, b;
    bool excluded;
  };
  for (const Case c : {Case{1, 2, true}, Case{1, 3, true}, Case{2, 3, true}, Case{2, 4, true},
                       Case{3, 4, true}, Case{1, 4, false}}) {
    EXPECT_EQ(table.excluded(c.a, c.b), c.excluded) << c.a << "-" << c.b;
    EXPECT_EQ(table.excluded(c.b, c.a), c.excluded) << c.b << "-" << c.a;
  }
}

TEST(ExclusionTable, DoubledBondRepeatsPartnersWithoutChangingTheTest) {
  const ExclusionTable table(bond_table({{1, 2}, {1, 2}, {2, 3}}), 3, 4);
  EXPECT_EQ(row_of(table, 1), (std::vector<int>{2, 2, 1, 1, 3, 1, 1, 3}));
  EXPECT_TRUE(table.excluded(1, 3));
  EXPECT_TRUE(table.excluded(3, 1));
  EXPECT_FALSE(table.excluded(1, 4));
  EXPECT_TRUE(row_of(table, 4).empty());
}

TEST(ExclusionTable, NoBondsExcludesNothing) {
  const ExclusionTable table(Table{}, 0, 3);
  for (int a = 1; a <= 3; ++a) {
    EXPECT_TRUE(row_of(table, a).empty());
    for (int b = 1; b <= 3; ++b) EXPECT_FALSE(table.excluded(a, b));
  }
}

TEST(ExclusionTable, RowsGrowBeyondAHundredSlots) {
  // A hub bonded to 150 atoms: its row holds 150 partners and 150 copies of itself.
  std::vector<std::pair<int, int>> bonds;
  for (int b = 2; b <= 151; ++b) bonds.emplace_back(1, b);
  const ExclusionTable table(bond_table(bonds), static_cast<int>(bonds.size()), 151);
  EXPECT_EQ(table.row(1).size(), 300u);
  EXPECT_EQ(table.row(151).size(), 151u);  // the hub, then the hub's 150 partners
  EXPECT_TRUE(table.excluded(2, 151));
  EXPECT_TRUE(table.excluded(151, 1));
}

TEST(ExclusionTable, BondNamingAnUnknownAtomIsRejected) {
  EXPECT_THROW(ExclusionTable(bond_table({{1, 5}}), 1, 4), std::out_of_range);
  EXPECT_THROW(ExclusionTable(bond_table({{0, 2}}), 1, 4), std::out_of_range);
}

}  // namespace
}  // namespace kelbrix
