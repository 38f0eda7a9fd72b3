#pragma once

// A pass over numbered elements whose results are summed into shared targets
// in element order, by every member of a team, with results that do not
// depend on the number of members.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "parallel/thread_team.h"

namespace kelbrix {

// Called by every member of a running team job.  Chunk by chunk of [0, count):
// compute(e, slot) for each element e of the chunk (slot = e - the chunk's
// first element, the place of its results), the elements shared among the
// members; then, once the whole chunk is computed, apply(chunk) on every
// member, each adding the chunk's results, element by element in order, into
// the targets it alone owns.  Every target thus receives its contributions in
// element order, whichever member computed them.  Neither may throw.
template <class Compute, class Apply>
void ordered_chunks(ThreadTeam& team, int member, std::int64_t count, std::int64_t chunk_size,
                    Compute&& compute, Apply&& apply) {
  for (std::int64_t first = 0; first < count; first += chunk_size) {
    const IndexRange chunk{first, std::min(count, first + chunk_size)};
    const IndexRange mine = part_of(chunk.size(), team.size(), member);
    for (std::int64_t k = mine.first; k < mine.last; ++k) compute(chunk.first + k, static_cast<std::size_t>(k));
    team.barrier();
    apply(chunk);
    team.barrier();
  }
}

// Elements per chunk for results of type Record: a chunk's results stay in
// the caches of the cores that computed them until they are summed.
template <typename Record>
std::int64_t chunk_length() {
  constexpr std::int64_t bytes = 256 * 1024;
  return std::max<std::int64_t>(64, bytes / static_cast<std::int64_t>(sizeof(Record)));
}

}  // namespace kelbrix
