/*
 * Divides the box into cells and groups atoms by the cell they fall in. Each position becomes
 * three clamped cell coordinates, which are combined into one integer key. The grouping step takes
 * one key per atom and lays out the occupied cells by increasing key, through a counting sort or a
 * comparison sort depending on how full the grid is. That choice also decides whether a later
 * lookup reads a table or searches the keys.
 */
#include "neighbor/cell_grid.h"

#include <algorithm>
#include <cmath>

namespace kelbrix {

namespace {

std::int64_t cell_coordinate(double position, double lo, double edge, std::int64_t cells) {
  const double c = std::floor((position - lo) / edge);
  // A coordinate on the upper face (or outside the box) is clamped into the grid.
  if (!(c >= 0.0)) return 0;
  // Comparing as doubles keeps huge values away from the integer cast, where they would be
  // undefined. With lo 0, edge 2.5 and 4 cells, position 10 gives 4 and lands in cell 3.
  if (c >= static_cast<double>(cells - 1)) return cells - 1;
  return static_cast<std::int64_t>(c);
}

}  // namespace

CellGrid::CellGrid(const std::array<double, 3>& box_length, double cutoff) {
  for (std::size_t d = 0; d < 3; ++d) {
    // Rounding down keeps the edge from being shorter than the cut-off, up to rounding: length 10
    // and cut-off 3 give 3 cells of edge 3.33.
    n[d] = static_cast<std::int64_t>(std::floor(box_length[d] / cutoff));
    edge[d] = box_length[d] / static_cast<double>(n[d]);
  }
}

std::int64_t CellGrid::key_of(double x, double y, double z,
                              const std::array<double, 3>& box_lo) const {
  return key(cell_coordinate(x, box_lo[0], edge[0], n[0]), cell_coordinate(y, box_lo[1], edge[1], n[1]),
             cell_coordinate(z, box_lo[2], edge[2], n[2]));
}

void CellGrid::key_of_atoms(const PositionArrays& p, const std::array<double, 3>& box_lo,
                            std::vector<std::int64_t>& keys) const {
  keys.resize(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) keys[i] = key_of(p.x[i], p.y[i], p.z[i], box_lo);
}

bool CellGrid::fixes_shifts(const PositionArrays& p, const std::array<double, 3>& box_lo,
                            const std::array<double, 3>& box_length) const {
  const std::array<const std::vector<double>*, 3> axes{&p.x, &p.y, &p.z};
  for (std::size_t d = 0; d < 3; ++d) {
    // With length 10, five cells keep atoms of adjacent cells within 4, under half the box; four
    // cells would allow 5, where the shift is ambiguous.
    if (n[d] < 5 || !(std::fabs(box_lo[d]) <= 1e6 * box_length[d])) return false;
    const double hi = box_lo[d] + box_length[d];
    for (const double v : *axes[d]) {
      // Clamping can put an outside atom in a cell far from its true position, so its cell would
      // not fix the shift. NaN is rejected too.
      if (!(v >= box_lo[d] && v <= hi)) return false;
    }
  }
  return true;
}

std::int64_t CellMembers::find(std::int64_t key) const {
  // The key is not range-checked here; it must lie in 0 to cell_count - 1.
  if (!slot_of_key_.empty()) return slot_of_key_[static_cast<std::size_t>(key)];
  const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
  return (it != keys_.end() && *it == key) ? it - keys_.begin() : -1;
}

void CellMembers::build(const std::vector<std::int64_t>& key_of_atom, std::int64_t cell_count) {
  std::size_t n = 0;
  for (const auto k : key_of_atom) n += static_cast<std::size_t>(k >= 0);
  members_.resize(n);
  keys_.clear();
  start_.clear();
  slot_of_key_.clear();
  // Bounds the table by the number of binned atoms: 1000 atoms allow up to 4064 cells.
  if (cell_count <= 4 * static_cast<std::int64_t>(n) + 64) {
    // Counting sort by key; atoms enter in increasing id.
    std::vector<std::size_t> count(static_cast<std::size_t>(cell_count) + 1, 0);
    for (const auto k : key_of_atom) {
      if (k >= 0) ++count[static_cast<std::size_t>(k) + 1];
    }
    slot_of_key_.assign(static_cast<std::size_t>(cell_count), -1);
    // Here count[k] is already the start of cell k while count[k + 1] is still that cell's own
    // size. Sizes 2, 0, 3 give starts 0 and 2 for the two occupied cells.
    for (std::size_t k = 0; k < static_cast<std::size_t>(cell_count); ++k) {
      if (count[k + 1] != 0) {
        slot_of_key_[k] = static_cast<std::int32_t>(keys_.size());
        keys_.push_back(static_cast<std::int64_t>(k));
        start_.push_back(count[k]);
      }
      count[k + 1] += count[k];
    }
    // The closing entry lets end() read start_[cell + 1] for the last cell.
    start_.push_back(n);
    for (std::size_t i = 0; i < key_of_atom.size(); ++i) {
      if (key_of_atom[i] < 0) continue;
      // count now serves as the next free place in each cell; start_ holds its own copies.
      members_[count[static_cast<std::size_t>(key_of_atom[i])]++] = static_cast<std::int32_t>(i);
    }
    return;
  }
  // Sparse grid: sort the atoms by (key, id).
  members_.clear();
  for (std::size_t i = 0; i < key_of_atom.size(); ++i) {
    if (key_of_atom[i] >= 0) members_.push_back(static_cast<std::int32_t>(i));
  }
  // Stability keeps atoms of equal key in increasing index.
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

}  // namespace kelbrix
