#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/molecular_system.h"
#include "neighbor/candidate_superset.h"
#include "neighbor/pair_search.h"
#include "neighbor/position_arrays.h"

namespace kelbrix {

// Overwrites `out` with the candidates that pass the cut-off test of search
// `kind` at positions `p`, with that search's image shifts and the same
// operations in the same order, keeping the candidates' order: the order of
// the candidates themselves, or `order` (indices into them) when given.
void filter_candidates(PairSearch kind, const PositionArrays& p,
                       const std::array<double, 3>& box_length, double cutoff,
                       const CandidateSuperset& candidates, const std::vector<std::uint32_t>* order,
                       NeighborList& out);

}  // namespace kelbrix
