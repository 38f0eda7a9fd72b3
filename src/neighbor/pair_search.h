#pragma once

#include <array>

#include "model/molecular_system.h"

namespace kelbrix {

// Which of the three searches a build runs, and which atom table it reads.
enum class PairSearch { direct, minimum_image, cell_list };

// Direct all-pairs for an open box, the cell list when the box is periodic and
// `use_cell_list` is set and every axis holds at least three cells, else the
// minimum-image all-pairs search (which also serves a box too short for three
// cells along some axis, where the cell list would find pairs twice).
PairSearch pair_search_for(const RunSettings& settings, const std::array<double, 3>& box_length);

// The positions a build reads: `wrapped_atoms` in a periodic box, else `atoms`.
// Throws std::length_error when the table holds fewer rows than atom_count.
const Table& searched_atom_table(const MolecularSystem& system, const RunSettings& settings);

}  // namespace kelbrix
