#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "neighbor/position_arrays.h"

namespace kelbrix {

// The cell-list grid: floor(L / rc) cells along each axis, of edge L / cells.
// Visit key of a cell: x outermost, z innermost, so that increasing keys are
// the order in which home cells are visited.
struct CellGrid {
  std::array<std::int64_t, 3> n{};
  std::array<double, 3> edge{};

  // Requires cell_list_applies(box_length, cutoff).
  CellGrid(const std::array<double, 3>& box_length, double cutoff);

  std::int64_t cell_count() const { return n[0] * n[1] * n[2]; }
  std::int64_t key(std::int64_t cx, std::int64_t cy, std::int64_t cz) const {
    return (cx * n[1] + cy) * n[2] + cz;
  }
  // Cell coordinates (0-based) of a key.
  std::array<std::int64_t, 3> coordinates(std::int64_t key) const {
    return {key / (n[1] * n[2]), (key / n[2]) % n[1], key % n[2]};
  }
  // Whether the cells fix the image shift of every pair in adjacent cells:
  // along an axis of five or more cells whose atoms all lie in [lo, lo + L],
  // two atoms in adjacent cells are at most two cell edges (L / 2.5) apart,
  // so the cell list's shift rule gives 0, and an atom of the first cell and
  // one of the last are at least L - 2 edges apart, which gives -1 seen from
  // the first (+1 seen from the last).  Rounding of the coordinates, the cell
  // index and t = d / L is far below the 0.1 L to spare while the box origin
  // is not huge against L.
  bool fixes_shifts(const PositionArrays& p, const std::array<double, 3>& box_lo,
                    const std::array<double, 3>& box_length) const;

  // Key of the cell of a position; a coordinate on the upper face (or outside
  // the box) is clamped into the grid.
  std::int64_t key_of(double x, double y, double z, const std::array<double, 3>& box_lo) const;
  // Key of the cell of every atom.
  void key_of_atoms(const PositionArrays& p, const std::array<double, 3>& box_lo,
                    std::vector<std::int64_t>& keys) const;
};

// The non-empty cells in key order and their members.  Cells are found by a
// direct table when the grid is not much larger than the atom count, else by
// binary search over the keys.
class CellMembers {
 public:
  // Atoms whose key is negative are left out.
  void build(const std::vector<std::int64_t>& key_of_atom, std::int64_t cell_count);

  std::size_t cell_count() const { return keys_.size(); }
  std::int64_t key(std::size_t cell) const { return keys_[cell]; }
  std::size_t begin(std::size_t cell) const { return start_[cell]; }
  std::size_t end(std::size_t cell) const { return start_[cell + 1]; }
  const std::vector<std::int32_t>& members() const { return members_; }

  // Index of the non-empty cell with this key, or -1.
  std::int64_t find(std::int64_t key) const;

 private:
  std::vector<std::int64_t> keys_;
  std::vector<std::size_t> start_;
  std::vector<std::int32_t> members_;  // atom indices (0-based), by cell, increasing within a cell
  std::vector<std::int32_t> slot_of_key_;
};

}  // namespace kelbrix
