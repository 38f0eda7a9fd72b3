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
  std::vector<std::int32_t> id, sx, sy, sz;
};

InCellOrder in_cell_order(const std::vector<LocalAtom>& atoms, const AtomBins& bins) {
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
  }
  return c;
}

struct Found {
  std::int32_t id;
  Shift shift;
  bool operator<(const Found& other) const { return std::tie(id, shift) < std::tie(other.id, other.shift); }
};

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
  const InCellOrder ordered = in_cell_order(atoms, b.bins);
  const double rc2 = cutoff * cutoff;
  std::vector<Found> found;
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
          for (std::size_t m = first_above(ordered.id.data(), begin, end, first.id - 1); m < end; ++m) {
            const Shift s{ordered.sx[m] - first.shift[0], ordered.sy[m] - first.shift[1], ordered.sz[m] - first.shift[2]};
            if (ordered.id[m] == first.id && !after_zero(s)) continue;
            const double dx = first.position[0] - box_length[0] * s[0] - ordered.x[m];
            const double dy = first.position[1] - box_length[1] * s[1] - ordered.y[m];
            const double dz = first.position[2] - box_length[2] * s[2] - ordered.z[m];
            if (rc2 >= dx * dx + dy * dy + dz * dz) found.push_back({ordered.id[m], s});
          }
        }
      }
    }
    std::sort(found.begin(), found.end());
    for (const Found& f : found) list.append(first.id, f.id, f.shift[0], f.shift[1], f.shift[2]);
  }
  return list;
}

}  // namespace kelbrix
