#include "decomposition/ghost_copies.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelbrix {

namespace {

// The cells along one axis within reach of coordinate x: their extended
// cell, the sub-box and image it stands for, and how far x is from it.
struct AxisCell {
  int sub_box = 0;
  std::int32_t shift = 0;
  double gap = 0.0;
};

// Into `cells` (cleared; its memory kept from atom to atom).
void cells_within(const ProcessGrid& grid, int axis, double x, double reach, std::vector<AxisCell>& cells) {
  const auto a = static_cast<std::size_t>(axis);
  const std::int64_t count = grid.counts[a];
  const double inf = std::numeric_limits<double>::infinity();
  cells.clear();
  const std::int64_t last = extended_cell(grid, axis, x + reach);
  for (std::int64_t v = extended_cell(grid, axis, x - reach); v <= last; ++v) {
    // An open axis's end sub-boxes reach out to infinity.
    const bool open = !grid.periodic[a];
    const double lower = open && v == 0 ? -inf : grid.lo[a] + static_cast<double>(v) * grid.width[a];
    const double upper = open && v == count - 1 ? inf : grid.lo[a] + static_cast<double>(v + 1) * grid.width[a];
    const std::int64_t image = floor_div(v, count);
    cells.push_back({static_cast<int>(v - image * count), static_cast<std::int32_t>(-image),
                     std::max({0.0, lower - x, x - upper})});
  }
}

}  // namespace

std::vector<GhostCopy> ghost_copies(const ProcessGrid& grid, const std::vector<std::array<double, 3>>& positions,
                                    const std::vector<double>& radius, double every_image_within) {
  std::vector<GhostCopy> copies;
  std::vector<GhostCopy> of_atom;
  std::vector<GhostCopy> once;  // beyond every_image_within
  std::array<std::vector<AxisCell>, 3> axis;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const auto& x = positions[i];
    if (!std::isfinite(x[0] + x[1] + x[2])) continue;  // within no distance of anything
    const Home home = home_of(grid, x);
    // One margin against the rounding of the coordinates, the faces and the distances.
    double scale = radius[i];
    for (std::size_t k = 0; k < 3; ++k) scale += std::fabs(x[k]) + std::fabs(grid.lo[k]) + grid.length[k];
    const double reach = radius[i] + 1e-9 * scale;
    const double every_image = std::min(reach, every_image_within + 1e-9 * scale);
    for (int a = 0; a < 3; ++a) cells_within(grid, a, x[static_cast<std::size_t>(a)], reach, axis[static_cast<std::size_t>(a)]);
    of_atom.clear();
    once.clear();
    for (const AxisCell& cx : axis[0]) {
      for (const AxisCell& cy : axis[1]) {
        for (const AxisCell& cz : axis[2]) {
          const double gap2 = cx.gap * cx.gap + cy.gap * cy.gap + cz.gap * cz.gap;
          if (gap2 > reach * reach) continue;
          const GhostCopy copy{static_cast<std::int32_t>(i), grid.rank({cx.sub_box, cy.sub_box, cz.sub_box}),
                               {cx.shift, cy.shift, cz.shift}};
          if (copy.rank == home.rank && (copy.shift == home.shift || gap2 > every_image * every_image)) continue;
          (gap2 > every_image * every_image ? once : of_atom).push_back(copy);
        }
      }
    }
    const auto by_rank_and_shift = [](const GhostCopy& p, const GhostCopy& q) {
      return p.rank != q.rank ? p.rank < q.rank : p.shift < q.shift;
    };
    std::sort(once.begin(), once.end(), by_rank_and_shift);
    for (std::size_t k = 0; k < once.size(); ++k) {
      const bool reached = k > 0 && once[k - 1].rank == once[k].rank;
      const bool nearer =
          std::any_of(of_atom.begin(), of_atom.end(), [&](const GhostCopy& c) { return c.rank == once[k].rank; });
      if (!reached && !nearer) of_atom.push_back(once[k]);
    }
    std::sort(of_atom.begin(), of_atom.end(), by_rank_and_shift);
    copies.insert(copies.end(), of_atom.begin(), of_atom.end());
  }
  return copies;
}

}  // namespace kelbrix
