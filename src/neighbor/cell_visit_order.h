#pragma once

#include <cstdint>
#include <vector>

#include "neighbor/candidate_superset.h"
#include "neighbor/cell_grid.h"

namespace kelbrix {

// Sorts the candidate pairs into the order in which the cell list visits them
// when the atoms are in the cells `key_of_atom` of `grid` (at least three cells
// per axis): by the home cell (the cell of the first atom a) in visit order,
// then by the stencil offset of the second atom's cell (x offset outermost,
// z innermost), then by a and b.  That is the cell list's order because it
// lists a pair (a, b), a < b, once: from the cell of a, with its members and
// those of the other cell in increasing id.  Pairs whose cells are not
// adjacent are left out, as the cell list never visits them.  `order`
// receives indices into the candidates.
void cell_visit_order(const CellGrid& grid, const std::vector<std::int64_t>& key_of_atom,
                      const CandidateSuperset& candidates, std::vector<std::uint32_t>& order);

}  // namespace kelbrix
