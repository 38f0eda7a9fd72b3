#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "neighbor/position_arrays.h"

namespace kelbrix {

// False only when no two atoms with finite coordinates lie within `radius` of
// each other along every axis (taking the nearest image in a periodic box).
// True when some may: for two atoms that close, and now and then for atoms a
// little farther apart or at a box face, or for none at all (a hash that
// matched), so a caller treats true as "look closer".  Linear in the atoms:
// each atom enters a hash set of the cells of a fine grid that it lies in or
// within the radius of.  `workspace` keeps the set's memory between calls.
bool atoms_may_coincide(const PositionArrays& p, double radius, bool periodic,
                        const std::array<double, 3>& box_lo, const std::array<double, 3>& box_length,
                        std::vector<std::uint64_t>& workspace);

// The fine grid: cells of edge 2^20 radius, faces at (k - phase) edges along
// each axis (from the box origin in a periodic box); the phase is irrational,
// so that atoms at round coordinates rarely sit on a face.
inline constexpr double kCoincidenceCellsPerRadius = 0x1p-20;
inline constexpr double kCoincidenceGridPhase = 0.3819660112501051;

}  // namespace kelbrix
