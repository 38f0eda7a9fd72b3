#pragma once

#include <array>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "model/molecular_system.h"
#include "neighbor/position_arrays.h"

namespace kelbrix::testing {

using Point = std::array<double, 3>;
using Pair = std::tuple<int, int, int, int, int>;  // first, second, shift x, y, z

inline PositionArrays positions_of(const std::vector<Point>& points) {
  PositionArrays p;
  for (const auto& q : points) {
    p.x.push_back(q[0]);
    p.y.push_back(q[1]);
    p.z.push_back(q[2]);
  }
  return p;
}

inline std::vector<Pair> pairs_of(const NeighborList& list) {
  std::vector<Pair> out;
  for (int k = 0; k < list.pair_count; ++k) {
    const auto p = static_cast<std::size_t>(k);
    out.emplace_back(list.pair_first[p], list.pair_second[p], list.shift_x[p], list.shift_y[p],
                     list.shift_z[p]);
  }
  return out;
}

inline Table bond_table(const std::vector<std::pair<int, int>>& bonds) {
  Table t(static_cast<int>(bonds.size()), 4);
  for (std::size_t b = 0; b < bonds.size(); ++b) {
    t(static_cast<int>(b) + 1, 1) = bonds[b].first;
    t(static_cast<int>(b) + 1, 2) = bonds[b].second;
  }
  return t;
}

// A system with atoms at `points` (in both atom tables), box [0, L) per axis and the bonds.
inline MolecularSystem system_of(const std::vector<Point>& points, const Point& box_length,
                                 const std::vector<std::pair<int, int>>& bonds = {}) {
  MolecularSystem s;
  s.atom_count = static_cast<int>(points.size());
  s.atoms = Table(s.atom_count, atom_column::count);
  for (int i = 1; i <= s.atom_count; ++i) {
    s.atoms(i, atom_column::id) = i;
    for (int d = 0; d < 3; ++d) s.atoms(i, atom_column::x + d) = points[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(d)];
    s.atoms(i, atom_column::type) = 1;
  }
  s.wrapped_atoms = s.atoms;
  s.box_length = box_length;
  s.box_hi = box_length;
  s.bond_count = static_cast<int>(bonds.size());
  s.bonds = bond_table(bonds);
  return s;
}

// Settings of a Lennard-Jones term with pair coefficients from the script, at
// this cut-off, in a periodic or open box, with or without the cell list.
inline RunSettings pair_settings(double cutoff, int periodic, int use_cell_list) {
  RunSettings s;
  s.pair_enabled = 1;
  s.pair_cutoff = cutoff;
  s.periodic = periodic;
  s.use_cell_list = use_cell_list;
  s.pair_coeffs_from_script = 1;
  return s;
}

// n uniformly random points in [lo, lo + L) per axis.
inline std::vector<Point> random_points(int n, const Point& lo, const Point& length, unsigned seed) {
  std::mt19937_64 engine(seed);
  std::vector<Point> points(static_cast<std::size_t>(n));
  for (auto& p : points) {
    for (std::size_t d = 0; d < 3; ++d) {
      p[d] = lo[d] + std::uniform_real_distribution<double>(0.0, length[d])(engine);
    }
  }
  return points;
}

}  // namespace kelbrix::testing
