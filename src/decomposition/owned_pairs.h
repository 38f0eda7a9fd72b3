#pragma once

#include <array>

#include "decomposition/local_atoms.h"
#include "model/molecular_system.h"
#include "neighbor/position_arrays.h"

namespace kelbrix {

// The pairs within `cutoff` that this process computes, from its own atoms
// and its ghosts (gathered with a ghost radius of at least the cut-off).
//
// The rule: a pair (a, b, s), separation r_a - (r_b + L s), with id a < id b,
// or a == b and s after 0 (x, then y, then z, so that of the two images s
// and -s one counts), belongs to the owner of atom a, taken at its home
// image.  Atom a has one owner and that owner holds one copy of atom b at
// image home + s, so every pair is computed once over all processes; the
// copy lies within the cut-off of the owner's sub-box, so the ghosts hold it.
// For the same reason the owner of an atom holds every neighbor of it: the
// embedded-atom density of an atom, and the Hessian blocks it couples
// between its neighbors, are its owner's to compute.
//
// Shifts as in NeighborList, relative to the positions the atoms' owners
// hold, and the separation computed as the pair term computes it, so that the
// union over the processes is the list of every_image_pairs
// (neighbor/image_pairs.h) entry for entry.  Ordered by the cell of the
// owned atom (cells of the search), then owned atom by id, then id, then
// shift.  Time and memory linear in the atoms held.
NeighborList owned_pairs(const LocalAtoms& local, const std::array<double, 3>& box_length, double cutoff);

// The atoms a process holds, one entry per atom (not per image), in
// increasing id: at their wrapped positions, and whether each is its own.
struct HeldInIdOrder {
  std::vector<std::int32_t> id;
  PositionArrays position;
  std::vector<std::uint8_t> own;
};

// The same pairs where the whole system's list comes from the cell list of
// its periodic box (cell_list_pairs): that search run over the atoms held,
// less the pairs whose first atom is not own.  Its test and shift of a pair
// depend on the two atoms' positions and the box's grid alone, and its
// first atom is the one of smaller index, here of smaller id, so these are
// exactly the pairs of the whole system's search whose first atom is own,
// and the union over the processes is that list.  Ids in place of atom
// numbers, grouped by first atom in the order the search meets them.
// `found`: on entry the pairs the search is expected to find (what the
// search before found), for which room is reserved so that the list does
// not grow by copies; on return the pairs it found.
NeighborList owned_cell_list_pairs(const HeldInIdOrder& held, const std::array<double, 3>& box_lo,
                                   const std::array<double, 3>& box_length, double cutoff, std::size_t& found);

}  // namespace kelbrix
