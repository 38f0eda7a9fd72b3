#pragma once

#include <array>
#include <cstdint>

namespace kelbrix {

// A box cut into counts[0] x counts[1] x counts[2] equal sub-boxes, one per
// process.  Rank r = (cx * counts[1] + cy) * counts[2] + cz.
//
// Along a periodic axis the sub-boxes tile [lo, lo + length) and repeat with
// the box.  Along an open axis they tile the atoms' extent [lo, lo + length],
// and the first and last sub-boxes reach out to minus and plus infinity, so
// that an atom that has moved past the extent still has an owner.
//
// Cells of the extended tiling: along a periodic axis, cell u (any integer)
// is sub-box u mod count in the image floor(u / count) box lengths up; along
// an open axis the cells are the sub-boxes themselves.
struct ProcessGrid {
  std::array<int, 3> counts{1, 1, 1};
  std::array<bool, 3> periodic{false, false, false};
  std::array<double, 3> lo{0.0, 0.0, 0.0};
  std::array<double, 3> length{0.0, 0.0, 0.0};  // of the box, or of the extent along an open axis
  std::array<double, 3> width{0.0, 0.0, 0.0};   // of a sub-box: length / count

  int process_count() const { return counts[0] * counts[1] * counts[2]; }
  int rank(const std::array<int, 3>& sub_box) const {
    return (sub_box[0] * counts[1] + sub_box[1]) * counts[2] + sub_box[2];
  }
  std::array<int, 3> sub_box(int rank) const {
    return {rank / (counts[1] * counts[2]), (rank / counts[2]) % counts[1], rank % counts[2]};
  }
};

// The counts of P sub-boxes that give each the smallest surface, over the
// factorizations Px * Py * Pz = P of a box of these edge lengths; among equal
// surfaces the one of fewest cuts Px + Py + Pz, then the first with Px, then
// Py, smallest.  A flat system, with an edge of length zero, is not cut
// along that edge.
std::array<int, 3> surface_minimizing_counts(int process_count, const std::array<double, 3>& edges);

// The grid of `process_count` sub-boxes over a box (box_lo, box_length) that
// is periodic along the axes `periodic` names; along the other axes over the
// atoms' bounding box [atoms_lo, atoms_hi] (which the caller reduces over
// every process).
ProcessGrid make_process_grid(int process_count, const std::array<double, 3>& box_lo,
                              const std::array<double, 3>& box_length, const std::array<bool, 3>& periodic,
                              const std::array<double, 3>& atoms_lo, const std::array<double, 3>& atoms_hi);

// floor(a / b) for b > 0.
inline std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The cell of the extended tiling (see ProcessGrid) that a coordinate along
// `axis` falls in: floor((x - lo) / width), so that a coordinate exactly on a
// face between two sub-boxes belongs to the upper one; clamped to the
// sub-boxes along an open axis.  Bounded so that no coordinate, however far
// or not a number, overflows it.
std::int64_t extended_cell(const ProcessGrid& grid, int axis, double x);

// Where an atom at `position` lives: its owner, and the whole box lengths
// `shift` that take the position into the owner's sub-box (0 along open
// axes, and for a position already wrapped into the box).
struct Home {
  int rank = 0;
  std::array<std::int32_t, 3> shift{0, 0, 0};
};
Home home_of(const ProcessGrid& grid, const std::array<double, 3>& position);

}  // namespace kelbrix
