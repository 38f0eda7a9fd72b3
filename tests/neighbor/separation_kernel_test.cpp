// Every form of the cell-pair test this processor runs gives the pairs of the
// plain loop: the same pairs in the same order, at cut-off ties, NaN
// coordinates, runs of every length and when the room runs out.
#include "neighbor/separation_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace kelbrix {
namespace {

struct Members {
  std::vector<double> x, y, z;
  std::vector<std::int32_t> id;
};

// Two cells of `home` and `other` members about a cut-off wide, ids increasing
// within each cell and interleaved between them; some coordinates copied so
// that separations hit the cut-off exactly, one NaN.
Members two_cells(std::size_t home, std::size_t other, unsigned seed) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> place(0.0, 1.2);
  std::uniform_int_distribution<int> gap(1, 3);
  Members m;
  std::int32_t id = 0;
  for (std::size_t k = 0; k < home + other; ++k) {
    m.x.push_back(place(engine));
    m.y.push_back(place(engine));
    m.z.push_back(place(engine) + (k < home ? 0.0 : 0.6));
  }
  // Interleaved ids: both cells increase, drawn from one sequence.
  std::vector<std::int32_t> home_ids, other_ids;
  while (home_ids.size() < home || other_ids.size() < other) {
    id += gap(engine);
    const bool to_home = other_ids.size() == other || (home_ids.size() < home && engine() % 2 == 0);
    (to_home ? home_ids : other_ids).push_back(id);
  }
  m.id = home_ids;
  m.id.insert(m.id.end(), other_ids.begin(), other_ids.end());
  if (home > 0 && other > 0) {
    // The first and the last member exactly at the cut-off (1) with the
    // shift of the tests (0.25 along z), and a NaN.
    m.x[0] = m.y[0] = m.z[0] = 0.5;
    m.x[home + other - 1] = 1.5;
    m.y[home + other - 1] = 0.5;
    m.z[home + other - 1] = 0.25;
    if (home + other > 6) m.y[3] = std::nan("");
  }
  return m;
}

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// All the pairs of a test, room `room` at a time, and how many calls it took.
std::pair<Pairs, int> run(TestCellPair kernel, const CellPairTest& t, std::size_t room) {
  std::vector<std::uint32_t> first(room + kPassingSlack), second(room + kPassingSlack);
  Pairs pairs;
  int calls = 0;
  for (std::size_t a = t.home_begin; a < t.home_end; ++calls) {
    const CellPairResult r = kernel(t, a, first.data(), second.data(), room);
    for (std::size_t k = 0; k < r.found; ++k) pairs.emplace_back(first[k], second[k]);
    if (r.next == a && r.found == 0) break;  // no progress: reported by the caller
    a = r.next;
  }
  return {pairs, calls};
}

TEST(CellPairKernels, EveryFormGivesThePairsOfThePlainLoop) {
  const auto kernels = cell_pair_kernels();
  ASSERT_GE(kernels.size(), 1u);
  std::size_t compared = 0;
  for (std::size_t home = 0; home <= 13; ++home) {
    for (const std::size_t other : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{16}, std::size_t{19}}) {
      const Members m = two_cells(home, other, 11u + static_cast<unsigned>(home * 31 + other));
      const std::vector<double> reach_x(home, 0.0), reach_y(home, 0.2), reach_z(home, 0.9);
      for (const bool same : {false, true}) {
        for (const bool pruned : {false, true}) {
          CellPairTest t{};
          t.x = m.x.data();
          t.y = m.y.data();
          t.z = m.z.data();
          t.id = m.id.data();
          t.home_begin = 0;
          t.home_end = home;
          t.other_begin = home;
          t.other_end = home + other;
          t.same_cell = same;
          t.ls[0] = 0.0;
          t.ls[1] = -0.0;
          t.ls[2] = 0.25;
          t.rc2 = 1.0;
          if (pruned) {
            t.reach[0] = reach_x.data();
            t.reach[1] = reach_y.data();
            t.reach[2] = reach_z.data();
          }
          const auto expected = run(kernels.front(), t, 64).first;
          compared += expected.size();
          for (std::size_t v = 1; v < kernels.size(); ++v) {
            for (const std::size_t room : {std::size_t{19}, std::size_t{64}}) {
              EXPECT_EQ(run(kernels[v], t, room).first, expected)
                  << "form " << v << ", " << home << " x " << other << (same ? ", one cell" : "")
                  << (pruned ? ", pruned" : "") << ", room " << room;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 1000u);
}

TEST(CellPairKernels, PairsFollowTheIdsAndTheCutOff) {
  // The plain loop itself against the rule: each home member with the later
  // ids of the other cell (or the later members of its own), r^2 <= rc^2.
  const Members m = two_cells(9, 12, 5u);
  CellPairTest t{};
  t.x = m.x.data();
  t.y = m.y.data();
  t.z = m.z.data();
  t.id = m.id.data();
  t.home_begin = 0;
  t.home_end = 9;
  t.other_begin = 9;
  t.other_end = 21;
  t.rc2 = 1.0;
  t.ls[0] = t.ls[1] = 0.0;
  t.ls[2] = 0.25;
  Pairs expected;
  for (std::uint32_t a = 0; a < 9; ++a) {
    for (std::uint32_t b = 9; b < 21; ++b) {
      if (m.id[b] <= m.id[a]) continue;
      const double dx = m.x[a] - m.x[b], dy = m.y[a] - m.y[b], dz = (m.z[a] - m.z[b]) - 0.25;
      if (1.0 >= dx * dx + dy * dy + dz * dz) expected.emplace_back(a, b);
    }
  }
  ASSERT_GT(expected.size(), 2u);
  ASSERT_NE(std::find(expected.begin(), expected.end(), std::make_pair(0u, 20u)), expected.end())
      << "the pair at the cut-off";
  for (const auto kernel : cell_pair_kernels()) EXPECT_EQ(run(kernel, t, 64).first, expected);
}

}  // namespace
}  // namespace kelbrix
