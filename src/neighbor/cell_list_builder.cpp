// The cell-list builder.  The pairs and their order are those of a member
// table of (cells x atoms) entries; here the members are kept in linear space:
// the non-empty cells in visit order, each with its atoms in increasing id.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "neighbor/pair_arithmetic.h"
#include "neighbor/pair_builders.h"

namespace kelbrix {

namespace {

constexpr double kMaxCellsPerAxis = 1 << 21;

// Visit key of a cell: x outermost, z innermost, so that increasing keys are the
// order in which home cells are visited.
struct CellGrid {
  std::array<std::int64_t, 3> n{};
  std::array<double, 3> edge{};

  std::int64_t key(std::int64_t cx, std::int64_t cy, std::int64_t cz) const {
    return (cx * n[1] + cy) * n[2] + cz;
  }
};

// The non-empty cells in key order and their members.  Cells are found by a
// direct table when the grid is not much larger than the atom count, else by
// binary search over the keys.
class CellMembers {
 public:
  void build(const std::vector<std::int64_t>& key_of_atom, std::int64_t cell_count);

  std::size_t cell_count() const { return keys_.size(); }
  std::int64_t key(std::size_t cell) const { return keys_[cell]; }
  std::size_t begin(std::size_t cell) const { return start_[cell]; }
  std::size_t end(std::size_t cell) const { return start_[cell + 1]; }
  const std::vector<std::int32_t>& members() const { return members_; }

  // Index of the non-empty cell with this key, or -1.
  std::int64_t find(std::int64_t key) const {
    if (!slot_of_key_.empty()) return slot_of_key_[static_cast<std::size_t>(key)];
    const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    return (it != keys_.end() && *it == key) ? it - keys_.begin() : -1;
  }

 private:
  std::vector<std::int64_t> keys_;
  std::vector<std::size_t> start_;
  std::vector<std::int32_t> members_;  // atom indices (0-based), by cell, increasing within a cell
  std::vector<std::int32_t> slot_of_key_;
};

void CellMembers::build(const std::vector<std::int64_t>& key_of_atom, std::int64_t cell_count) {
  const std::size_t n = key_of_atom.size();
  members_.resize(n);
  keys_.clear();
  start_.clear();
  slot_of_key_.clear();
  if (cell_count <= 4 * static_cast<std::int64_t>(n) + 64) {
    // Counting sort by key; atoms enter in increasing id.
    std::vector<std::size_t> count(static_cast<std::size_t>(cell_count) + 1, 0);
    for (const auto k : key_of_atom) ++count[static_cast<std::size_t>(k) + 1];
    slot_of_key_.assign(static_cast<std::size_t>(cell_count), -1);
    for (std::size_t k = 0; k < static_cast<std::size_t>(cell_count); ++k) {
      if (count[k + 1] != 0) {
        slot_of_key_[k] = static_cast<std::int32_t>(keys_.size());
        keys_.push_back(static_cast<std::int64_t>(k));
        start_.push_back(count[k]);
      }
      count[k + 1] += count[k];
    }
    start_.push_back(n);
    for (std::size_t i = 0; i < n; ++i) {
      members_[count[static_cast<std::size_t>(key_of_atom[i])]++] = static_cast<std::int32_t>(i);
    }
    return;
  }
  // Sparse grid: sort the atoms by (key, id).
  std::iota(members_.begin(), members_.end(), 0);
  std::stable_sort(members_.begin(), members_.end(), [&](std::int32_t a, std::int32_t b) {
    return key_of_atom[static_cast<std::size_t>(a)] < key_of_atom[static_cast<std::size_t>(b)];
  });
  for (std::size_t m = 0; m < n; ++m) {
    const auto k = key_of_atom[static_cast<std::size_t>(members_[m])];
    if (keys_.empty() || keys_.back() != k) {
      keys_.push_back(k);
      start_.push_back(m);
    }
  }
  start_.push_back(n);
}

std::int64_t cell_coordinate(double position, double lo, double edge, std::int64_t cells) {
  const double c = std::floor((position - lo) / edge);
  // A coordinate on the upper face (or outside the box) is clamped into the grid.
  if (!(c >= 0.0)) return 0;
  if (c >= static_cast<double>(cells - 1)) return cells - 1;
  return static_cast<std::int64_t>(c);
}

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
  CellGrid grid;
  for (std::size_t d = 0; d < 3; ++d) {
    grid.n[d] = static_cast<std::int64_t>(std::floor(box_length[d] / cutoff));
    grid.edge[d] = box_length[d] / static_cast<double>(grid.n[d]);
  }
  std::vector<std::int64_t> key_of_atom(n);
  for (std::size_t i = 0; i < n; ++i) {
    key_of_atom[i] = grid.key(cell_coordinate(p.x[i], box_lo[0], grid.edge[0], grid.n[0]),
                              cell_coordinate(p.y[i], box_lo[1], grid.edge[1], grid.n[1]),
                              cell_coordinate(p.z[i], box_lo[2], grid.edge[2], grid.n[2]));
  }
  CellMembers cells;
  cells.build(key_of_atom, grid.n[0] * grid.n[1] * grid.n[2]);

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
    const std::int64_t hx = key / (grid.n[1] * grid.n[2]);
    const std::int64_t hy = (key / grid.n[2]) % grid.n[1];
    const std::int64_t hz = key % grid.n[2];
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
