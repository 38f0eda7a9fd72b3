// The cell-list builder.  The pairs and their order are those of a member
// table of (cells x atoms) entries; here the members are kept in linear space:
// the non-empty cells in visit order, each with its atoms in increasing id.
#include <algorithm>
#include <cmath>

#include "neighbor/cell_grid.h"
#include "neighbor/pair_arithmetic.h"
#include "neighbor/pair_builders.h"

namespace kelbrix {

namespace {

constexpr double kMaxCellsPerAxis = 1 << 21;

}  // namespace

bool cell_list_applies(const std::array<double, 3>& box_length, double cutoff) {
  for (const double length : box_length) {
    const double cells = std::floor(length / cutoff);
    if (!(cells >= 3.0 && cells <= kMaxCellsPerAxis)) return false;
  }
  return true;
}

void cell_list_pairs(const PositionArrays& p, const std::array<double, 3>& box_lo,
                     const std::array<double, 3>& box_length, double cutoff, NeighborList& out) {
  if (!cell_list_applies(box_length, cutoff)) {  // no grid of three cells per axis
    minimum_image_pairs(p, box_length, cutoff, out);
    return;
  }
  out.clear();
  const std::size_t n = p.size();
  if (n < 2) return;
  const CellGrid grid(box_length, cutoff);
  std::vector<std::int64_t> key_of_atom;
  grid.key_of_atoms(p, box_lo, key_of_atom);
  CellMembers cells;
  cells.build(key_of_atom, grid.cell_count());

  // Positions in member order, so that the inner loops read contiguous memory.
  const auto& members = cells.members();
  PositionArrays q;
  q.resize(n);
  for (std::size_t m = 0; m < n; ++m) {
    const auto i = static_cast<std::size_t>(members[m]);
    q.x[m] = p.x[i];
    q.y[m] = p.y[i];
    q.z[m] = p.z[i];
  }

  const double rc2 = cutoff * cutoff;
  const auto [lx, ly, lz] = box_length;
  // Squared separations of member ma against the members first .. last-1 go
  // to a buffer in a loop without branches (it vectorises); the pairs within
  // the cut-off are then listed in member order.
  std::size_t largest_cell = 0;
  for (std::size_t c = 0; c < cells.cell_count(); ++c) largest_cell = std::max(largest_cell, cells.end(c) - cells.begin(c));
  std::vector<double> r2(largest_cell);
  auto test_run = [&](std::size_t ma, std::size_t first, std::size_t last) {
    const double xa = q.x[ma], ya = q.y[ma], za = q.z[ma];
    const double* xb = q.x.data() + first;
    const double* yb = q.y.data() + first;
    const double* zb = q.z.data() + first;
    const std::size_t count = last - first;
    double* separation = r2.data();
    for (std::size_t k = 0; k < count; ++k) {
      const double dx = xa - xb[k];
      const double dy = ya - yb[k];
      const double dz = za - zb[k];
      separation[k] = squared_length(dx - lx * tie_to_zero_image_shift(dx, lx),
                                     dy - ly * tie_to_zero_image_shift(dy, ly),
                                     dz - lz * tie_to_zero_image_shift(dz, lz));
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (!(rc2 >= separation[k])) continue;
      out.append(members[ma] + 1, members[first + k] + 1,
                 shift_to_int(tie_to_zero_image_shift(xa - xb[k], lx)),
                 shift_to_int(tie_to_zero_image_shift(ya - yb[k], ly)),
                 shift_to_int(tie_to_zero_image_shift(za - zb[k], lz)));
    }
  };

  for (std::size_t home = 0; home < cells.cell_count(); ++home) {
    const std::int64_t key = cells.key(home);
    const auto [hx, hy, hz] = grid.coordinates(key);
    const std::size_t home_begin = cells.begin(home);
    const std::size_t home_end = cells.end(home);
    for (int ox = -1; ox <= 1; ++ox) {
      const std::int64_t cx = (hx + ox + grid.n[0]) % grid.n[0];
      for (int oy = -1; oy <= 1; ++oy) {
        const std::int64_t cy = (hy + oy + grid.n[1]) % grid.n[1];
        for (int oz = -1; oz <= 1; ++oz) {
          const std::int64_t cz = (hz + oz + grid.n[2]) % grid.n[2];
          if (ox == 0 && oy == 0 && oz == 0) {
            for (std::size_t ma = home_begin; ma < home_end; ++ma) test_run(ma, ma + 1, home_end);
            continue;
          }
          const std::int64_t other = cells.find(grid.key(cx, cy, cz));
          if (other < 0) continue;
          const std::size_t other_begin = cells.begin(static_cast<std::size_t>(other));
          const std::size_t other_end = cells.end(static_cast<std::size_t>(other));
          // Members increase within a cell, so the partners b > a of each home
          // member a form a tail of the other cell that shrinks as a grows.
          std::size_t first_b = other_begin;
          for (std::size_t ma = home_begin; ma < home_end; ++ma) {
            while (first_b < other_end && members[first_b] < members[ma]) ++first_b;
            test_run(ma, first_b, other_end);
          }
        }
      }
    }
  }
}

}  // namespace kelbrix
