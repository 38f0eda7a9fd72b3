/*
 * Chooses how many sub-boxes to cut along each axis, lays the resulting grid over the box or the
 * atoms' extent, and finds the sub-box a position belongs to. The counts come first because the
 * sub-box widths follow from them. Finding a home turns each coordinate into an extended cell,
 * then splits that cell into a sub-box and a whole-box image.
 */
#include "decomposition/process_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelbrix {

std::array<int, 3> surface_minimizing_counts(int process_count, const std::array<double, 3>& edges) {
  std::array<int, 3> best{1, 1, std::max(process_count, 1)};
  double best_surface = std::numeric_limits<double>::infinity();
  // Tries each ordered factorization once; a process count below 1 skips the loop and returns {1,
  // 1, 1}. For edges 10, 10, 0 and four processes, {1, 4, 1} and {2, 2, 1} both give surface 25,
  // and the second wins with 5 cuts against 6.
  for (int px = 1; px <= process_count; ++px) {
    if (process_count % px != 0) continue;
    for (int py = 1; py <= process_count / px; ++py) {
      if ((process_count / px) % py != 0) continue;
      const int pz = process_count / px / py;
      const double a = edges[0] / px, b = edges[1] / py, c = edges[2] / pz;
      const double surface = a * b + b * c + a * c;
      // Surfaces equal but for rounding: the fewer cuts, the more even the sub-boxes.
      const bool equal = std::isfinite(best_surface) && std::fabs(surface - best_surface) <= 1e-12 * best_surface;
      const bool fewer_cuts = px + py + pz < best[0] + best[1] + best[2];
      if (equal ? fewer_cuts : surface < best_surface) {
        best_surface = surface;
        best = {px, py, pz};
      }
    }
  }
  return best;
}

ProcessGrid make_process_grid(int process_count, const std::array<double, 3>& box_lo,
                              const std::array<double, 3>& box_length, const std::array<bool, 3>& periodic,
                              const std::array<double, 3>& atoms_lo, const std::array<double, 3>& atoms_hi) {
  ProcessGrid grid;
  grid.periodic = periodic;
  for (std::size_t a = 0; a < 3; ++a) {
    grid.lo[a] = periodic[a] ? box_lo[a] : atoms_lo[a];
    grid.length[a] = periodic[a] ? box_length[a] : std::max(atoms_hi[a] - atoms_lo[a], 0.0);
  }
  grid.counts = surface_minimizing_counts(process_count, grid.length);
  for (std::size_t a = 0; a < 3; ++a) grid.width[a] = grid.length[a] / grid.counts[a];
  return grid;
}

std::int64_t extended_cell(const ProcessGrid& grid, int axis, double x) {
  const auto a = static_cast<std::size_t>(axis);
  const std::int64_t count = grid.counts[a];
  // A sub-box of no width (an open axis without extent): every atom in the first.
  const double quotient = grid.width[a] > 0.0 ? std::floor((x - grid.lo[a]) / grid.width[a]) : 0.0;
  std::int64_t cell = 0;
  // Bounded before the cast, since converting a double outside the integer's range is undefined; a
  // NaN fails all three tests and stays in cell 0.
  if (quotient > 1e9) {
    cell = 1000000000;
  } else if (quotient < -1e9) {
    cell = -1000000000;
  } else if (quotient == quotient) {
    cell = static_cast<std::int64_t>(quotient);
  }
  return grid.periodic[a] ? cell : std::clamp<std::int64_t>(cell, 0, count - 1);
}

Home home_of(const ProcessGrid& grid, const std::array<double, 3>& position) {
  Home home;
  std::array<int, 3> sub_box{};
  for (int a = 0; a < 3; ++a) {
    const auto i = static_cast<std::size_t>(a);
    const std::int64_t cell = extended_cell(grid, a, position[i]);
    // With 4 sub-boxes, cell -1 gives image -1, sub-box 3 and shift +1. Open axes are already
    // clamped, so their image is 0.
    const std::int64_t image = floor_div(cell, grid.counts[i]);
    sub_box[i] = static_cast<int>(cell - image * grid.counts[i]);
    home.shift[i] = static_cast<std::int32_t>(-image);
  }
  home.rank = grid.rank(sub_box);
  return home;
}

}  // namespace kelbrix
