#pragma once

#include <array>

#include "model/molecular_system.h"
#include "neighbor/exclusion_table.h"
#include "neighbor/pair_selection.h"
#include "neighbor/position_arrays.h"

namespace kelbrix {

struct ListParts;

// The candidate searches of the three builders.  Each clears `out` (keeping its
// capacity) and appends the pairs (i, j), i < j, whose separation passes
// rc^2 >= dx^2 + dy^2 + dz^2, in the builder's own order, less those that
// `selection` (prepared for these positions) drops.  Atom ids are the
// position indices + 1.  Given `spare`, which keeps the memory of the team
// members' parts between builds (list_parts.h), the fast routes share a large
// search among the team, with the same list for every number of threads;
// without it they run on the calling thread, since fresh memory for the parts
// costs more than sharing the search saves.

// Open box, no images; pairs ordered by i, then j.  The plain double loop.
void direct_pairs_reference(const PositionArrays& positions, double cutoff, NeighborList& out,
                            const PairSelection& selection = {});
// Same list, found through a grid of cells over the atoms' bounding box.
void direct_pairs(const PositionArrays& positions, double cutoff, NeighborList& out,
                  const PairSelection& selection = {}, ListParts* spare = nullptr);

// Periodic box, minimum image with halves rounded away from zero; ordered by i,
// then j.  The plain double loop.
void minimum_image_pairs_reference(const PositionArrays& positions,
                                   const std::array<double, 3>& box_length, double cutoff,
                                   NeighborList& out, const PairSelection& selection = {});
// Same list, found through a periodic grid of cells.
void minimum_image_pairs(const PositionArrays& positions, const std::array<double, 3>& box_length,
                         double cutoff, NeighborList& out, const PairSelection& selection = {},
                         ListParts* spare = nullptr);

// True when the cell list can serve the box: at least three cells along every
// axis (floor(L / rc) >= 3), so that the 27 cells around a cell are distinct and
// no pair is found twice, and at most 2^21 cells along any axis.
bool cell_list_applies(const std::array<double, 3>& box_length, double cutoff);

// Periodic box, cell list with the 27-cell stencil; ties at half a box length
// take shift 0.  Order: home cells x outermost, z innermost; stencil offsets x
// outermost, z innermost; inside a pair of cells, home members in id order,
// then the other cell's members in id order.  Where cell_list_applies is false
// it lists the pairs of minimum_image_pairs instead.
void cell_list_pairs(const PositionArrays& positions, const std::array<double, 3>& box_lo,
                     const std::array<double, 3>& box_length, double cutoff, NeighborList& out,
                     const PairSelection& selection = {}, ListParts* spare = nullptr);

// Drops, in place and keeping the order, every pair whose second atom is in the
// exclusion row of its first atom.
void remove_excluded_pairs(NeighborList& list, const ExclusionTable& exclusions);
// The same through the later exclusions of the listed atoms.
void remove_excluded_pairs(NeighborList& list, const LaterExclusions& exclusions);

}  // namespace kelbrix
