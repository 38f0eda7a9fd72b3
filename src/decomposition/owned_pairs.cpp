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
  std::vector<std::int32_t> index;  // into the atoms held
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
  for (auto* column : {&c.x, &c.y, &c.z, &c.ox, &c.oy, &c.oz}) column->reserve(order.size());
  for (auto* column : {&c.id, &c.sx, &c.sy, &c.sz, &c.index}) column->reserve(order.size());
  for (const std::int32_t m : order) {
    const LocalAtom& a = atoms[static_cast<std::size_t>(m)];
    c.index.push_back(m);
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
// members [begin, end) from atoms at f[j] at their home image (shift 0, so
// that L s is the member's own), one row of r2 per atom: the loop runs over
// a whole cell pair.  Every lane does the plain loop's operations, so the
// vector width changes no bit.
__attribute__((target_clones("avx512f", "avx2", "default"))) void block_squared_separations(
    const InCellOrder& c, std::size_t begin, std::size_t end, const std::vector<std::array<double, 3>>& f,
    double* r2) {
  const double* x = c.x.data();
  const double* y = c.y.data();
  const double* z = c.z.data();
  const double* ox = c.ox.data();
  const double* oy = c.oy.data();
  const double* oz = c.oz.data();
  const std::size_t n = end - begin;
  for (std::size_t j = 0; j < f.size(); ++j) {
    const double fx = f[j][0], fy = f[j][1], fz = f[j][2];
    double* row = r2 + j * n - begin;
    for (std::size_t m = begin; m < end; ++m) {
      const double dx = (fx - ox[m]) - x[m];
      const double dy = (fy - oy[m]) - y[m];
      const double dz = (fz - oz[m]) - z[m];
      row[m] = dx * dx + dy * dy + dz * dz;
    }
  }
}

// The own pairs of `first`, an own atom away from its home image, with the
// members [begin, end) of one cell, appended to `found`: members of a
// larger id, and of its own id the images after it.
void pairs_in_cell(const LocalAtom& first, const InCellOrder& c, std::size_t begin, std::size_t end,
                   const std::array<double, 3>& box_length, double rc2, std::vector<Found>& found) {
  for (std::size_t m = first_above(c.id.data(), begin, end, first.id - 1); m < end; ++m) {
    const Shift s{c.sx[m] - first.shift[0], c.sy[m] - first.shift[1], c.sz[m] - first.shift[2]};
    if (c.id[m] == first.id && !after_zero(s)) continue;
    const double dx = first.position[0] - box_length[0] * s[0] - c.x[m];
    const double dy = first.position[1] - box_length[1] * s[1] - c.y[m];
    const double dz = first.position[2] - box_length[2] * s[2] - c.z[m];
    if (rc2 >= dx * dx + dy * dy + dz * dz) found.push_back({c.id[m], s});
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
  // By home cell, then its own atoms in id order: those at their home image
  // take each neighbor cell as one block of separations, the others (rare:
  // a home image shifted by rounding at a face) the plain loop.
  std::vector<std::size_t> homes;              // members of the home cell: own atoms at home
  std::vector<std::size_t> shifted;            // own atoms of the cell away from shift 0
  std::vector<std::array<double, 3>> at_home;  // their positions
  std::vector<std::vector<Found>> found;       // per own atom of the cell
  std::vector<double> r2;
  std::vector<std::uint32_t> passing;
  for (std::size_t k = 0; k < b.bins.cell_count(); ++k) {
    homes.clear();
    shifted.clear();
    at_home.clear();
    for (std::size_t m = b.bins.begin(k); m < b.bins.end(k); ++m) {
      const auto i = static_cast<std::size_t>(ordered.index[m]);
      if (i >= local.owned || !std::isfinite(at[i][0] + at[i][1] + at[i][2])) continue;
      if (atoms[i].shift == Shift{0, 0, 0}) {
        homes.push_back(m);
        at_home.push_back(atoms[i].position);
      } else {
        shifted.push_back(m);
      }
    }
    const std::size_t own_count = homes.size() + shifted.size();
    if (own_count == 0) continue;
    if (found.size() < own_count) found.resize(own_count);
    for (std::size_t j = 0; j < own_count; ++j) found[j].clear();
    const auto c = b.bins.coordinates(b.bins.cell_key(k));
    std::array<std::array<std::int64_t, 3>, 3> near{};
    std::array<int, 3> near_count{};
    for (std::size_t a = 0; a < 3; ++a) near_count[a] = b.bins.adjacent(a, c[a], near[a]);
    for (int x = 0; x < near_count[0]; ++x) {
      for (int y = 0; y < near_count[1]; ++y) {
        for (int z = 0; z < near_count[2]; ++z) {
          const auto [begin, end] = b.bins.members_of(b.bins.key(near[0][x], near[1][y], near[2][z]));
          if (begin == end) continue;
          const std::size_t n = end - begin;
          r2.resize(std::max(r2.size(), homes.size() * n));
          block_squared_separations(ordered, begin, end, at_home, r2.data());
          // The home atoms come in id order, so each one's first member of
          // no smaller id follows the one before's.
          std::size_t from = begin;
          for (std::size_t j = 0; j < homes.size(); ++j) {
            const std::int32_t id = ordered.id[homes[j]];
            while (from < end && ordered.id[from] < id) ++from;
            std::size_t m = from;
            for (; m < end && ordered.id[m] == id; ++m) {  // its own images: those after shift 0
              const Shift s{ordered.sx[m], ordered.sy[m], ordered.sz[m]};
              if (after_zero(s) && rc2 >= r2[j * n + (m - begin)]) found[j].push_back({id, s});
            }
            // The passing members packed without a branch: about one in six passes.
            passing.resize(std::max(passing.size(), end - m));
            std::size_t count = 0;
            for (const double* row = r2.data() + j * n - begin; m < end; ++m) {
              passing[count] = static_cast<std::uint32_t>(m);
              count += rc2 >= row[m] ? 1 : 0;
            }
            for (std::size_t p = 0; p < count; ++p) {
              const std::uint32_t q = passing[p];
              found[j].push_back({ordered.id[q], {ordered.sx[q], ordered.sy[q], ordered.sz[q]}});
            }
          }
          for (std::size_t j = 0; j < shifted.size(); ++j) {
            const LocalAtom& first = atoms[static_cast<std::size_t>(ordered.index[shifted[j]])];
            pairs_in_cell(first, ordered, begin, end, box_length, rc2, found[homes.size() + j]);
          }
        }
      }
    }
    for (std::size_t j = 0; j < own_count; ++j) {
      const std::size_t member = j < homes.size() ? homes[j] : shifted[j - homes.size()];
      std::sort(found[j].begin(), found[j].end());
      make_room(list, found[j].size());
      for (const Found& f : found[j]) list.append(ordered.id[member], f.id, f.shift[0], f.shift[1], f.shift[2]);
    }
  }
  return list;
}

}  // namespace kelbrix
