#include "neighbor/cell_visit_order.h"

#include <array>

namespace kelbrix {

namespace {

constexpr std::uint8_t kNotAdjacent = 255;

// Stencil offset index 0 .. 2 along one axis (offset -1, 0, +1) of cell c
// seen from cell home, or -1 when they are not adjacent; n >= 3 cells.
int axis_offset(std::int64_t home, std::int64_t c, std::int64_t n) {
  const std::int64_t d = c - home;
  if (d == 0) return 1;
  if (d == 1 || d == 1 - n) return 2;
  if (d == -1 || d == n - 1) return 0;
  return -1;
}

}  // namespace

void cell_visit_order(const CellGrid& grid, const std::vector<std::int64_t>& key_of_atom,
                      const CandidateSuperset& candidates, std::vector<std::uint32_t>& order) {
  const std::size_t n = key_of_atom.size();
  std::vector<std::array<std::int64_t, 3>> cell(n);
  for (std::size_t i = 0; i < n; ++i) cell[i] = grid.coordinates(key_of_atom[i]);
  CellMembers cells;
  cells.build(key_of_atom, grid.cell_count());

  const auto& second = candidates.second();
  const auto& run = candidates.run_start();
  const auto& members = cells.members();
  // The stencil offset (0 .. 26) of every candidate, then a counting sort of
  // each home cell's candidates by offset, stable in (a, b).
  std::vector<std::uint8_t> offset(candidates.size());
  order.clear();
  order.reserve(candidates.size());
  for (std::size_t home = 0; home < cells.cell_count(); ++home) {
    const auto& h = cell[static_cast<std::size_t>(members[cells.begin(home)])];
    std::array<std::size_t, 28> count{};
    for (std::size_t m = cells.begin(home); m < cells.end(home); ++m) {
      const auto a = static_cast<std::size_t>(members[m]);
      for (auto k = run[a]; k < run[a + 1]; ++k) {
        const auto& c = cell[static_cast<std::size_t>(second[static_cast<std::size_t>(k)] - 1)];
        const int ox = axis_offset(h[0], c[0], grid.n[0]);
        const int oy = axis_offset(h[1], c[1], grid.n[1]);
        const int oz = axis_offset(h[2], c[2], grid.n[2]);
        std::uint8_t o = kNotAdjacent;
        if (ox >= 0 && oy >= 0 && oz >= 0) {
          o = static_cast<std::uint8_t>(9 * ox + 3 * oy + oz);
          ++count[o + 1];
        }
        offset[static_cast<std::size_t>(k)] = o;
      }
    }
    count[0] = order.size();
    for (std::size_t o = 1; o < count.size(); ++o) count[o] += count[o - 1];
    order.resize(count.back());
    for (std::size_t m = cells.begin(home); m < cells.end(home); ++m) {
      const auto a = static_cast<std::size_t>(members[m]);
      for (auto k = run[a]; k < run[a + 1]; ++k) {
        const std::uint8_t o = offset[static_cast<std::size_t>(k)];
        if (o != kNotAdjacent) order[count[o]++] = static_cast<std::uint32_t>(k);
      }
    }
  }
}

}  // namespace kelbrix
