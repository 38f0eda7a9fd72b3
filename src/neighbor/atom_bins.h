#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kelbrix {

// Atoms sorted into a grid of cells (a counting sort: ids increase within a
// cell), the search structure of the fast all-pairs routes.  Atoms whose cell
// is -1 are left out.  Memory is linear in atoms + cells.
struct AtomBins {
  std::array<std::int64_t, 3> cells{1, 1, 1};
  std::array<bool, 3> periodic{false, false, false};
  std::vector<std::array<std::int32_t, 3>> cell_of;  // per atom, cell coordinates (0-based)
  std::vector<std::int64_t> start;                    // per cell, offsets into members
  std::vector<std::int32_t> members;                  // atom indices (0-based)

  std::int64_t cell_number(std::int64_t cx, std::int64_t cy, std::int64_t cz) const {
    return (cx * cells[1] + cy) * cells[2] + cz;
  }

  // Sorts the atoms with cell_of[i][0] >= 0 into their cells.
  void sort_atoms();

  // The distinct cell coordinates along `axis` next to c (c itself included):
  // c-1, c, c+1, wrapped or clipped at the ends, or every cell of a periodic
  // axis with fewer than three cells.  Returns how many were written.
  int adjacent(int axis, std::int32_t c, std::array<std::int32_t, 3>& out) const;
};

// Grid cells are this much wider than the search radius, so that rounding in
// the binning can never put two atoms within the radius two cells apart.
inline constexpr double kBinEdgeMargin = 1e-6;
inline constexpr double kMaxBinsPerAxis = 1 << 20;

// Cells per axis for a grid of edge >= `edge` over `extent` (one more per open
// axis for atoms on its upper face), the total capped near 2N so that the grid
// never costs more memory than the atoms; `edge` is widened as the cap requires.
std::array<std::int64_t, 3> bin_counts(const std::array<double, 3>& extent, double& edge,
                                       std::size_t atoms, bool periodic);

// The cell of a scaled coordinate u (in cells), clamped into 0 .. cells-1; NaN gives 0.
std::int32_t clamp_bin(double u, std::int64_t cells);

}  // namespace kelbrix
