#include "decomposition/owned_pairs.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "neighbor/atom_bins.h"
#include "neighbor/separation_kernel.h"

namespace kelbrix {

namespace {

using Shift = std::array<std::int32_t, 3>;

bool after_zero(const Shift& s) { return s[0] > 0 || (s[0] == 0 && (s[1] > 0 || (s[1] == 0 && s[2] > 0))); }

std::array<double, 3> image_position(const LocalAtom& atom, const std::array<double, 3>& box_length) {
  std::array<double, 3> p{};
  for (std::size_t a = 0; a < 3; ++a) p[a] = atom.position[a] + box_length[a] * atom.shift[a];
  return p;
}

// The copies binned over their bounding box, in cells of edge at least
// `edge`, at most about one per copy.
struct CopyBins {
  AtomBins bins;
  std::array<double, 3> lo{};
  std::array<double, 3> edge{};
  std::vector<std::int64_t> key;  // per copy

  std::array<std::int64_t, 3> cell(const std::array<double, 3>& p) const {
    std::array<std::int64_t, 3> c{};
    for (std::size_t a = 0; a < 3; ++a) c[a] = clamped_cell((p[a] - lo[a]) / edge[a], bins.n[a]);
    return c;
  }
};

CopyBins bin_copies(const std::vector<std::array<double, 3>>& at, double min_edge) {
  CopyBins b;
  const double limit = std::cbrt(static_cast<double>(at.size()) + 1.0) + 1.0;
  for (std::size_t a = 0; a < 3; ++a) {
    double low = 0.0, high = 0.0;
    if (!at.empty()) {
      const auto [l, h] = std::minmax_element(at.begin(), at.end(), [a](const auto& p, const auto& q) { return p[a] < q[a]; });
      low = (*l)[a];
      high = (*h)[a];
    }
    const double extent = high > low ? high - low : 0.0;
    const double cells = min_edge > 0.0 ? std::floor(extent / min_edge) : limit;
    b.bins.n[a] = static_cast<std::int64_t>(std::clamp(cells, 1.0, limit));
    b.lo[a] = low;
    b.edge[a] = extent > 0.0 ? extent / static_cast<double>(b.bins.n[a]) : 1.0;
  }
  b.key.resize(at.size());
  for (std::size_t i = 0; i < at.size(); ++i) {
    const auto c = b.cell(at[i]);
    b.key[i] = b.bins.key(c[0], c[1], c[2]);
  }
  b.bins.sort(b.key);
  return b;
}

// The copies in member order of the bins, each cell's by id: the search
// reads them in order and starts in each cell at the first larger id.
struct InCellOrder {
  std::vector<double> x, y, z;
  std::vector<double> ox, oy, oz;  // L s of the copy's image, as the separation takes it
  std::vector<std::int32_t> id, sx, sy, sz;
};

InCellOrder in_cell_order(const std::vector<LocalAtom>& atoms, const AtomBins& bins,
                          const std::array<double, 3>& box_length) {
  std::vector<std::int32_t> order(bins.members());
  for (std::size_t k = 0; k < bins.cell_count(); ++k) {
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(bins.begin(k)),
              order.begin() + static_cast<std::ptrdiff_t>(bins.end(k)), [&](std::int32_t a, std::int32_t b) {
                return atoms[static_cast<std::size_t>(a)].id < atoms[static_cast<std::size_t>(b)].id;
              });
  }
  InCellOrder c;
  for (const std::int32_t m : order) {
    const LocalAtom& a = atoms[static_cast<std::size_t>(m)];
    c.x.push_back(a.position[0]);
    c.y.push_back(a.position[1]);
    c.z.push_back(a.position[2]);
    c.id.push_back(a.id);
    c.sx.push_back(a.shift[0]);
    c.sy.push_back(a.shift[1]);
    c.sz.push_back(a.shift[2]);
    c.ox.push_back(box_length[0] * a.shift[0]);
    c.oy.push_back(box_length[1] * a.shift[1]);
    c.oz.push_back(box_length[2] * a.shift[2]);
  }
  return c;
}

struct Found {
  std::int32_t id;
  Shift shift;
  bool operator<(const Found& other) const { return std::tie(id, shift) < std::tie(other.id, other.shift); }
};

// Squared separations (f - L s_m) - p_m, per axis, summed left to right, of
// members [begin, end) from an atom at f at its home image (shift 0, so that
// L s is the member's own).  Every lane does the plain loop's operations, so
// the vector width changes no bit.
__attribute__((target_clones("avx512f", "avx2", "default"))) void squared_separations(
    const InCellOrder& c, std::size_t begin, std::size_t end, const std::array<double, 3>& f, double* r2) {
  const double* x = c.x.data();
  const double* y = c.y.data();
  const double* z = c.z.data();
  const double* ox = c.ox.data();
  const double* oy = c.oy.data();
  const double* oz = c.oz.data();
  for (std::size_t m = begin; m < end; ++m) {
    const double dx = (f[0] - ox[m]) - x[m];
    const double dy = (f[1] - oy[m]) - y[m];
    const double dz = (f[2] - oz[m]) - z[m];
    r2[m - begin] = dx * dx + dy * dy + dz * dz;
  }
}

// The own pairs of `first` with members [begin, end) of one cell, appended
// to `found`: members of a larger id, and of its own id the images after it.
void pairs_in_cell(const LocalAtom& first, const InCellOrder& c, std::size_t begin, std::size_t end,
                   const std::array<double, 3>& box_length, double rc2, std::vector<double>& r2,
                   std::vector<Found>& found) {
  std::size_t m = first_above(c.id.data(), begin, end, first.id - 1);
  const bool at_home = first.shift == Shift{0, 0, 0};
  for (; m < end && (c.id[m] == first.id || !at_home); ++m) {
    const Shift s{c.sx[m] - first.shift[0], c.sy[m] - first.shift[1], c.sz[m] - first.shift[2]};
    if (c.id[m] == first.id && !after_zero(s)) continue;
    const double dx = first.position[0] - box_length[0] * s[0] - c.x[m];
    const double dy = first.position[1] - box_length[1] * s[1] - c.y[m];
    const double dz = first.position[2] - box_length[2] * s[2] - c.z[m];
    if (rc2 >= dx * dx + dy * dy + dz * dz) found.push_back({c.id[m], s});
  }
  if (m >= end) return;
  r2.resize(std::max(r2.size(), end - m));
  squared_separations(c, m, end, first.position, r2.data());
  for (std::size_t k = m; k < end; ++k) {
    if (rc2 >= r2[k - m]) found.push_back({c.id[k], {c.sx[k], c.sy[k], c.sz[k]}});
  }
}

// Room for `more` pairs, growing by a quarter rather than doubling: the list
// stays for the evaluations of the cut, its room beside the Hessian.
void make_room(NeighborList& list, std::size_t more) {
  const std::size_t needed = list.pair_first.size() + more;
  if (needed <= list.pair_first.capacity()) return;
  const std::size_t room = std::max(needed, list.pair_first.capacity() + list.pair_first.capacity() / 4 + 1024);
  for (auto* column : {&list.pair_first, &list.pair_second, &list.shift_x, &list.shift_y, &list.shift_z}) {
    column->reserve(room);
  }
}

}  // namespace

NeighborList owned_pairs(const LocalAtoms& local, const std::array<double, 3>& box_length, double cutoff) {
  NeighborList list;
  if (!(cutoff >= 0.0) || !std::isfinite(cutoff)) return list;
  const auto& atoms = local.atoms;
  std::vector<std::array<double, 3>> at(atoms.size());
  double scale = cutoff;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    at[i] = image_position(atoms[i], box_length);
    for (double c : at[i]) scale = std::max(scale, std::fabs(c));
  }
  // Cells a little wider than the cut-off: the binned positions round apart
  // from the separations the pair term takes.
  const CopyBins b = bin_copies(at, cutoff + 1e-9 * scale);
  const InCellOrder ordered = in_cell_order(atoms, b.bins, box_length);
  const double rc2 = cutoff * cutoff;
  std::vector<Found> found;
  std::vector<double> r2;
  for (std::size_t i = 0; i < local.owned; ++i) {
    const LocalAtom& first = atoms[i];
    if (!std::isfinite(at[i][0] + at[i][1] + at[i][2])) continue;
    const auto c = b.cell(at[i]);
    std::array<std::array<std::int64_t, 3>, 3> near{};
    std::array<int, 3> near_count{};
    for (std::size_t a = 0; a < 3; ++a) near_count[a] = b.bins.adjacent(a, c[a], near[a]);
    found.clear();
    for (int x = 0; x < near_count[0]; ++x) {
      for (int y = 0; y < near_count[1]; ++y) {
        for (int z = 0; z < near_count[2]; ++z) {
          const auto [begin, end] = b.bins.members_of(b.bins.key(near[0][x], near[1][y], near[2][z]));
          pairs_in_cell(first, ordered, begin, end, box_length, rc2, r2, found);
        }
      }
    }
    std::sort(found.begin(), found.end());
    make_room(list, found.size());
    for (const Found& f : found) list.append(first.id, f.id, f.shift[0], f.shift[1], f.shift[2]);
  }
  return list;
}

}  // namespace kelbrix
