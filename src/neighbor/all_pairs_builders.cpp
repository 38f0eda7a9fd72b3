// The two all-pairs builders: their plain O(N^2) definitions and the fast
// routes that find the identical lists (same pairs, order, shifts and
// distance arithmetic) through a grid of cells of edge at least the cut-off.
#include <algorithm>
#include <cmath>
#include <limits>

#include "neighbor/atom_bins.h"
#include "neighbor/list_parts.h"
#include "neighbor/pair_arithmetic.h"
#include "neighbor/pair_builders.h"

namespace kelbrix {

namespace {

// Below these many atoms the plain loops are as fast as the grid (measured
// with bench/neighbor_hessian_bench at density 0.8; the open-box loop
// vectorises, the minimum-image loop does not).
constexpr std::size_t kDirectGridThreshold = 1024;
constexpr std::size_t kMinimumImageGridThreshold = 64;

struct FoundPair {
  std::int32_t j;
  std::int32_t shift[3];
};

// Positions of the binned atoms in member order, so that the candidates of
// one cell are read from contiguous memory.
PositionArrays in_member_order(const PositionArrays& p, const AtomBins& bins) {
  PositionArrays q;
  q.resize(bins.members.size());
  for (std::size_t m = 0; m < bins.members.size(); ++m) {
    const auto j = static_cast<std::size_t>(bins.members[m]);
    q.x[m] = p.x[j];
    q.y[m] = p.y[j];
    q.z[m] = p.z[j];
  }
  return q;
}

// Visits every pair (i, j), i < j, of atoms in adjacent cells with i in
// `atoms`: `test(i, m, found)`, with m the position of j in the member order,
// appends the pair to `found` when it is listed; the pairs of each i are then
// written in increasing j.
template <typename Test>
void search_atoms(const AtomBins& bins, IndexRange atoms, ListWriter& writer, const Test& test) {
  std::vector<FoundPair> found;
  std::array<std::array<std::int32_t, 3>, 3> near{};
  for (auto i = static_cast<std::size_t>(atoms.first); i < static_cast<std::size_t>(atoms.last); ++i) {
    const auto& c = bins.cell_of[i];
    if (c[0] < 0) continue;
    const int nx = bins.adjacent(0, c[0], near[0]);
    const int ny = bins.adjacent(1, c[1], near[1]);
    const int nz = bins.adjacent(2, c[2], near[2]);
    found.clear();
    for (int a = 0; a < nx; ++a) {
      for (int b = 0; b < ny; ++b) {
        for (int e = 0; e < nz; ++e) {
          const auto cell = static_cast<std::size_t>(bins.cell_number(
              near[0][static_cast<std::size_t>(a)], near[1][static_cast<std::size_t>(b)],
              near[2][static_cast<std::size_t>(e)]));
          const auto first = bins.members.begin() + bins.start[cell];
          const auto last = bins.members.begin() + bins.start[cell + 1];
          for (auto it = std::upper_bound(first, last, static_cast<std::int32_t>(i)); it != last;
               ++it) {
            test(i, static_cast<std::size_t>(it - bins.members.begin()), found);
          }
        }
      }
    }
    std::sort(found.begin(), found.end(),
              [](const FoundPair& p, const FoundPair& q) { return p.j < q.j; });
    const auto first_id = static_cast<std::int32_t>(i + 1);
    writer.room(found.size());
    for (const auto& p : found) writer.put(first_id, p.j + 1, p.shift[0], p.shift[1], p.shift[2]);
  }
}

// The pairs of search_atoms over all atoms into `out`, the atoms i shared
// among the team in contiguous ranges.
template <typename Test>
void search_bins(const AtomBins& bins, NeighborList& out, ListParts* spare, const Test& test) {
  const auto atoms = static_cast<std::int64_t>(bins.cell_of.size());
  const int parts = list_part_count(bins.members.size(), spare);
  ListParts none;  // one part: only `out` is written
  list_in_parts(parts, out, spare != nullptr ? *spare : none, [&](int part, ListWriter& writer) {
    search_atoms(bins, part_of(atoms, parts, part), writer, test);
  });
}

bool all_finite(const std::array<double, 3>& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

void direct_pairs_reference(const PositionArrays& p, double cutoff, NeighborList& out,
                            const PairSelection& selection) {
  out.clear();
  const double rc2 = cutoff * cutoff;
  const std::size_t n = p.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (!selection.searched(i)) continue;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (!selection.searched(j)) continue;
      const double dx = p.x[i] - p.x[j];
      const double dy = p.y[i] - p.y[j];
      const double dz = p.z[i] - p.z[j];
      const double r2 = squared_length(dx, dy, dz);
      if (rc2 >= r2 && selection.keeps(i, j, r2)) {
        out.append(static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(j + 1), 0, 0, 0);
      }
    }
  }
}

void minimum_image_pairs_reference(const PositionArrays& p, const std::array<double, 3>& box_length,
                                   double cutoff, NeighborList& out,
                                   const PairSelection& selection) {
  out.clear();
  const double rc2 = cutoff * cutoff;
  const auto [lx, ly, lz] = box_length;
  const std::size_t n = p.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (!selection.searched(i)) continue;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (!selection.searched(j)) continue;
      const double dx = p.x[i] - p.x[j];
      const double dy = p.y[i] - p.y[j];
      const double dz = p.z[i] - p.z[j];
      const double sx = rounded_image_shift(dx, lx);
      const double sy = rounded_image_shift(dy, ly);
      const double sz = rounded_image_shift(dz, lz);
      const double r2 = squared_length(dx - lx * sx, dy - ly * sy, dz - lz * sz);
      if (rc2 >= r2 && selection.keeps(i, j, r2)) {
        out.append(static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(j + 1),
                   shift_to_int(sx), shift_to_int(sy), shift_to_int(sz));
      }
    }
  }
}

void direct_pairs(const PositionArrays& p, double cutoff, NeighborList& out,
                  const PairSelection& selection, ListParts* spare) {
  const double rc2 = cutoff * cutoff;
  const std::size_t n = p.size();
  if (n < kDirectGridThreshold || !std::isfinite(rc2)) {
    direct_pairs_reference(p, cutoff, out, selection);
    return;
  }
  // Bounding box of the atoms with finite coordinates; the others never pass
  // the test (their differences are infinite or NaN) and are left out.
  std::array<double, 3> lo{std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::infinity()};
  std::array<double, 3> hi{-lo[0], -lo[1], -lo[2]};
  const std::array<const std::vector<double>*, 3> axes{&p.x, &p.y, &p.z};
  // Atoms left out of the search are never binned.
  auto finite_atom = [&](std::size_t i) {
    return std::isfinite(p.x[i]) && std::isfinite(p.y[i]) && std::isfinite(p.z[i]) &&
           selection.searched(i);
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (!finite_atom(i)) continue;
    for (std::size_t d = 0; d < 3; ++d) {
      lo[d] = std::min(lo[d], (*axes[d])[i]);
      hi[d] = std::max(hi[d], (*axes[d])[i]);
    }
  }
  const std::array<double, 3> extent{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  if (!all_finite(extent)) {  // no finite atom, or an extent that overflows
    direct_pairs_reference(p, cutoff, out, selection);
    return;
  }
  const double widest = std::max({extent[0], extent[1], extent[2]});
  double edge = std::max(std::fabs(cutoff) * (1.0 + kBinEdgeMargin), widest / kMaxBinsPerAxis);
  if (!(edge > 0.0)) edge = 1.0;

  AtomBins bins;
  bins.cells = bin_counts(extent, edge, n, false);
  bins.cell_of.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!finite_atom(i)) {
      bins.cell_of[i] = {-1, -1, -1};
      continue;
    }
    for (std::size_t d = 0; d < 3; ++d) {
      bins.cell_of[i][d] = clamp_bin(std::floor(((*axes[d])[i] - lo[d]) / edge), bins.cells[d]);
    }
  }
  bins.sort_atoms();
  const PositionArrays q = in_member_order(p, bins);
  search_bins(bins, out, spare, [&](std::size_t i, std::size_t m, std::vector<FoundPair>& found) {
    const double dx = p.x[i] - q.x[m];
    const double dy = p.y[i] - q.y[m];
    const double dz = p.z[i] - q.z[m];
    const double r2 = squared_length(dx, dy, dz);
    if (rc2 >= r2 && selection.keeps(i, static_cast<std::size_t>(bins.members[m]), r2)) {
      found.push_back({bins.members[m], {0, 0, 0}});
    }
  });
}

void minimum_image_pairs(const PositionArrays& p, const std::array<double, 3>& box_length,
                         double cutoff, NeighborList& out, const PairSelection& selection,
                         ListParts* spare) {
  const double rc2 = cutoff * cutoff;
  const std::size_t n = p.size();
  const auto [lx, ly, lz] = box_length;
  const bool box_usable = all_finite(box_length) && lx > 0.0 && ly > 0.0 && lz > 0.0;
  if (n < kMinimumImageGridThreshold || !std::isfinite(rc2) || !box_usable) {
    minimum_image_pairs_reference(p, box_length, cutoff, out, selection);
    return;
  }
  const std::array<const std::vector<double>*, 3> axes{&p.x, &p.y, &p.z};
  auto finite_atom = [&](std::size_t i) {
    return std::isfinite(p.x[i]) && std::isfinite(p.y[i]) && std::isfinite(p.z[i]) &&
           selection.searched(i);
  };
  std::array<double, 3> largest{0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < n; ++i) {
    if (!finite_atom(i)) continue;
    for (std::size_t d = 0; d < 3; ++d) largest[d] = std::max(largest[d], std::fabs((*axes[d])[i]));
  }
  const double longest = std::max({lx, ly, lz});
  double edge = std::max(std::fabs(cutoff) * (1.0 + kBinEdgeMargin), longest / kMaxBinsPerAxis);
  if (!(edge > 0.0)) edge = longest;

  AtomBins bins;
  bins.periodic = {true, true, true};
  bins.cells = bin_counts(box_length, edge, n, true);
  // Binning folds each coordinate into the box; far from the box that loses
  // precision, and the plain loop takes over.
  constexpr double eps = std::numeric_limits<double>::epsilon();
  for (std::size_t d = 0; d < 3; ++d) {
    const double slack = 16.0 * eps * (largest[d] / box_length[d] + 2.0) *
                         static_cast<double>(bins.cells[d]);
    if (!(slack < 0.5 * kBinEdgeMargin)) {
      minimum_image_pairs_reference(p, box_length, cutoff, out, selection);
      return;
    }
  }
  bins.cell_of.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!finite_atom(i)) {
      bins.cell_of[i] = {-1, -1, -1};
      continue;
    }
    for (std::size_t d = 0; d < 3; ++d) {
      double u = (*axes[d])[i] / box_length[d];
      u -= std::floor(u);
      bins.cell_of[i][d] = clamp_bin(std::floor(u * static_cast<double>(bins.cells[d])), bins.cells[d]);
    }
  }
  bins.sort_atoms();
  const PositionArrays q = in_member_order(p, bins);
  // |d| <= 0.49 L gives |d / L| < 0.5 and a shift of 0 without the division
  // (d - L * (+-0) is d, up to the sign of a zero).  Partial sums of squares
  // only grow, so one beyond rc^2 already decides the test.
  const double near_x = 0.49 * lx;
  const double near_y = 0.49 * ly;
  const double near_z = 0.49 * lz;
  search_bins(bins, out, spare, [&](std::size_t i, std::size_t m, std::vector<FoundPair>& found) {
    const double dx = p.x[i] - q.x[m];
    const double sx = std::fabs(dx) <= near_x ? 0.0 : rounded_image_shift(dx, lx);
    const double cx = dx - lx * sx;
    if (cx * cx > rc2) return;
    const double dy = p.y[i] - q.y[m];
    const double sy = std::fabs(dy) <= near_y ? 0.0 : rounded_image_shift(dy, ly);
    const double cy = dy - ly * sy;
    if (cx * cx + cy * cy > rc2) return;
    const double dz = p.z[i] - q.z[m];
    const double sz = std::fabs(dz) <= near_z ? 0.0 : rounded_image_shift(dz, lz);
    const double r2 = squared_length(cx, cy, dz - lz * sz);
    if (rc2 >= r2 && selection.keeps(i, static_cast<std::size_t>(bins.members[m]), r2)) {
      found.push_back({bins.members[m], {shift_to_int(sx), shift_to_int(sy), shift_to_int(sz)}});
    }
  });
}

}  // namespace kelbrix
