#pragma once

#include <array>

namespace kelbrix {

// Whether a periodic box takes its neighbor list from the cell list.  Decided
// once per run, when the data file has been read, and kept in
// RunSettings::use_cell_list, which the builders read (pair_search_for).
//
// The cell list serves a box with at least three cells along every axis
// (floor(L / rc) >= 3, at most 2^21): with fewer, the 27 cells around a cell
// are not distinct and pairs would be found twice.  Every other box, a zero or
// non-finite cut-off included, takes the minimum-image search.  This covers the
// program's rule that exactly two cells along x (floor(|Lx| / rc) == 2) turn
// the cell list off.
bool choose_cell_list(const std::array<double, 3>& box_length, double pair_cutoff);

}  // namespace kelbrix
