#include "neighbor/pairs_within.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "neighbor/atom_bins.h"

namespace kelbrix {

namespace {

struct Grid {
  AtomBins bins;
  PositionArrays q;  // binned positions (folded into the box when periodic), member order
};

bool binned_atom(const PositionArrays& p, const PairSelection& selection, std::size_t i) {
  return std::isfinite(p.x[i]) && std::isfinite(p.y[i]) && std::isfinite(p.z[i]) &&
         selection.searched(i);
}

// Bins the finite atoms; false when the binning is not precise enough.
bool bin_atoms(const PositionArrays& p, const PairSelection& selection, bool periodic,
               const std::array<double, 3>& box_length, double radius, Grid& grid) {
  const std::size_t n = p.size();
  const std::array<const std::vector<double>*, 3> axes{&p.x, &p.y, &p.z};
  std::array<double, 3> lo{0.0, 0.0, 0.0};
  std::array<double, 3> extent = box_length;
  double largest = 0.0;
  if (!periodic) {
    std::array<double, 3> hi{};
    lo.fill(std::numeric_limits<double>::infinity());
    hi.fill(-std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < n; ++i) {
      if (!binned_atom(p, selection, i)) continue;
      for (std::size_t d = 0; d < 3; ++d) {
        lo[d] = std::min(lo[d], (*axes[d])[i]);
        hi[d] = std::max(hi[d], (*axes[d])[i]);
      }
    }
    for (std::size_t d = 0; d < 3; ++d) extent[d] = hi[d] > lo[d] ? hi[d] - lo[d] : 0.0;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!binned_atom(p, selection, i)) continue;
    for (std::size_t d = 0; d < 3; ++d) largest = std::max(largest, std::fabs((*axes[d])[i]));
  }
  const double widest = std::max({extent[0], extent[1], extent[2]});
  if (!std::isfinite(widest)) return false;
  double edge = std::max(radius * (1.0 + kBinEdgeMargin), widest / kMaxBinsPerAxis);
  AtomBins& bins = grid.bins;
  bins.periodic = {periodic, periodic, periodic};
  bins.cells = bin_counts(extent, edge, n, periodic);
  // Rounding in the fold and the cell index, in cells, must stay well inside the margin.
  constexpr double eps = std::numeric_limits<double>::epsilon();
  if (!(16.0 * eps * (largest + widest) / edge < 0.25 * kBinEdgeMargin)) return false;

  grid.q.resize(n);
  bins.cell_of.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!binned_atom(p, selection, i)) {
      bins.cell_of[i] = {-1, -1, -1};
      continue;
    }
    for (std::size_t d = 0; d < 3; ++d) {
      double u = (*axes[d])[i];
      if (periodic) {
        u -= box_length[d] * std::floor(u / box_length[d]);
      } else {
        u -= lo[d];
      }
      (d == 0 ? grid.q.x : d == 1 ? grid.q.y : grid.q.z)[i] = u;
      bins.cell_of[i][d] = clamp_bin(std::floor(u / edge), bins.cells[d]);
    }
  }
  bins.sort_atoms();
  PositionArrays ordered;
  ordered.resize(bins.members.size());
  for (std::size_t m = 0; m < bins.members.size(); ++m) {
    const auto i = static_cast<std::size_t>(bins.members[m]);
    ordered.x[m] = grid.q.x[i];
    ordered.y[m] = grid.q.y[i];
    ordered.z[m] = grid.q.z[i];
  }
  grid.q = std::move(ordered);
  return true;
}

// Sorts the found pairs (lo[k], hi[k]) of slots, id(lo) < id(hi), into runs
// by lo, increasing id(hi) within a run: a counting sort by id(hi), then a
// stable one by lo.
void sort_into_runs(std::size_t atoms, const std::vector<std::int32_t>& lo,
                    const std::vector<std::int32_t>& hi, SlotPairs& out) {
  const std::size_t count = lo.size();
  const std::size_t slots = out.atom.size();
  std::vector<std::int64_t> by_hi(atoms + 1, 0);
  for (const auto b : hi) ++by_hi[static_cast<std::size_t>(out.atom[static_cast<std::size_t>(b)]) + 1];
  for (std::size_t b = 0; b < atoms; ++b) by_hi[b + 1] += by_hi[b];
  std::vector<std::int32_t> lo_by_hi(count);
  std::vector<std::int32_t> hi_sorted(count);
  for (std::size_t k = 0; k < count; ++k) {
    const auto id = static_cast<std::size_t>(out.atom[static_cast<std::size_t>(hi[k])]);
    const auto at = static_cast<std::size_t>(by_hi[id]++);
    lo_by_hi[at] = lo[k];
    hi_sorted[at] = hi[k];
  }
  out.start.assign(slots + 1, 0);
  for (const auto a : lo) ++out.start[static_cast<std::size_t>(a) + 1];
  for (std::size_t a = 0; a < slots; ++a) out.start[a + 1] += out.start[a];
  out.partner.resize(count);
  std::vector<std::int64_t> next(out.start.begin(), out.start.end() - 1);
  for (std::size_t k = 0; k < count; ++k) {
    out.partner[static_cast<std::size_t>(next[static_cast<std::size_t>(lo_by_hi[k])]++)] = hi_sorted[k];
  }
}

// Squared separations of one atom from a run of others, in a loop without
// branches (it vectorises).  Nearest image of a folded difference d in (-L, L):
// d - L when d > L/2, d + L when d < -L/2; an open box has an infinite half
// length and a zero length, which leave d as it is.
struct SeparationKernel {
  double half[3];
  double length[3];

  void squared_separations(const PositionArrays& q, std::size_t ma, std::size_t first,
                           std::size_t count, double* __restrict out) const {
    const double xa = q.x[ma], ya = q.y[ma], za = q.z[ma];
    const double hx = half[0], hy = half[1], hz = half[2];
    const double lx = length[0], ly = length[1], lz = length[2];
    const double* __restrict xb = q.x.data() + first;
    const double* __restrict yb = q.y.data() + first;
    const double* __restrict zb = q.z.data() + first;
    for (std::size_t k = 0; k < count; ++k) {
      double dx = xa - xb[k];
      double dy = ya - yb[k];
      double dz = za - zb[k];
      dx -= lx * ((dx > hx ? 1.0 : 0.0) - (dx < -hx ? 1.0 : 0.0));
      dy -= ly * ((dy > hy ? 1.0 : 0.0) - (dy < -hy ? 1.0 : 0.0));
      dz -= lz * ((dz > hz ? 1.0 : 0.0) - (dz < -hz ? 1.0 : 0.0));
      out[k] = dx * dx + dy * dy + dz * dz;
    }
  }
};

}  // namespace

bool pairs_within(const PositionArrays& p, bool periodic, const std::array<double, 3>& box_length,
                  double radius, SlotPairs& out, const PairSelection& selection) {
  out = SlotPairs{};
  Grid grid;
  if (!bin_atoms(p, selection, periodic, box_length, radius, grid)) return false;
  const AtomBins& bins = grid.bins;
  out.atom = bins.members;
  out.slot_of.assign(p.size(), -1);
  for (std::size_t s = 0; s < out.atom.size(); ++s) {
    out.slot_of[static_cast<std::size_t>(out.atom[s])] = static_cast<std::int32_t>(s);
  }
  const PositionArrays& q = grid.q;
  const double r2 = radius * radius;
  SeparationKernel kernel{};
  for (std::size_t d = 0; d < 3; ++d) {
    kernel.half[d] = periodic ? 0.5 * box_length[d] : std::numeric_limits<double>::infinity();
    kernel.length[d] = periodic ? box_length[d] : 0.0;
  }

  std::vector<std::int32_t> lo;
  std::vector<std::int32_t> hi;
  std::size_t found = 0;
  std::vector<double> separation;
  // Member ma against the members first .. last-1: squared separations in a
  // loop without branches, then the pairs within the radius, each written
  // and kept only when it passes (no branch on the test either).
  auto test_run = [&](std::size_t ma, std::size_t first, std::size_t last) {
    const std::size_t count = last - first;
    if (separation.size() < count) separation.resize(count);
    if (lo.size() < found + count) {
      lo.resize(2 * (found + count));
      hi.resize(2 * (found + count));
    }
    kernel.squared_separations(q, ma, first, count, separation.data());
    const std::int32_t a = bins.members[ma];
    const std::int32_t* b = bins.members.data() + first;
    std::int32_t* __restrict lo_out = lo.data();
    std::int32_t* __restrict hi_out = hi.data();
    const auto slot_a = static_cast<std::int32_t>(ma);
    for (std::size_t k = 0; k < count; ++k) {
      const auto slot_b = static_cast<std::int32_t>(first + k);
      const bool a_first = a < b[k];
      lo_out[found] = a_first ? slot_a : slot_b;
      hi_out[found] = a_first ? slot_b : slot_a;
      found += static_cast<std::size_t>(separation[k] <= r2);
    }
  };

  std::array<std::array<std::int32_t, 3>, 3> near{};
  for (std::int64_t cx = 0; cx < bins.cells[0]; ++cx) {
    for (std::int64_t cy = 0; cy < bins.cells[1]; ++cy) {
      for (std::int64_t cz = 0; cz < bins.cells[2]; ++cz) {
        const auto home = static_cast<std::size_t>(bins.cell_number(cx, cy, cz));
        const auto home_begin = static_cast<std::size_t>(bins.start[home]);
        const auto home_end = static_cast<std::size_t>(bins.start[home + 1]);
        if (home_begin == home_end) continue;
        const int nx = bins.adjacent(0, static_cast<std::int32_t>(cx), near[0]);
        const int ny = bins.adjacent(1, static_cast<std::int32_t>(cy), near[1]);
        const int nz = bins.adjacent(2, static_cast<std::int32_t>(cz), near[2]);
        for (int u = 0; u < nx; ++u) {
          for (int v = 0; v < ny; ++v) {
            for (int w = 0; w < nz; ++w) {
              const auto other = static_cast<std::size_t>(bins.cell_number(near[0][static_cast<std::size_t>(u)],
                                                                           near[1][static_cast<std::size_t>(v)],
                                                                           near[2][static_cast<std::size_t>(w)]));
              if (other < home) continue;  // each pair of cells once
              for (std::size_t ma = home_begin; ma < home_end; ++ma) {
                const std::size_t first =
                    other == home ? ma + 1 : static_cast<std::size_t>(bins.start[other]);
                test_run(ma, first, static_cast<std::size_t>(bins.start[other + 1]));
              }
            }
          }
        }
      }
    }
  }
  lo.resize(found);
  hi.resize(found);
  sort_into_runs(p.size(), lo, hi, out);
  return true;
}

}  // namespace kelbrix
