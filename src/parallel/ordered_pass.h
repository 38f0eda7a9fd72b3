#pragma once

// A pass over numbered elements whose results are summed into shared targets
// in element order, by every member of a team, with results that do not
// depend on the number of members.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "parallel/thread_team.h"

namespace kelbrix {

// Called by every member of a running team job.  Chunk by chunk of [0, count):
// compute(e, results) for each element e of the chunk, the elements shared
// among the members, `results` the place of e's results in one of two
// buffers of chunk_size records; then, once the whole chunk is computed,
// apply(chunk, buffer) on every member, each adding the chunk's results,
// element by element in order, into the targets it alone owns.  Every target
// thus receives its contributions in element order, whichever member computed
// them.  The chunks take turns with the two buffers, so that one wait per
// chunk suffices: a member that computes the next chunk writes the buffer
// every member finished reading before the last wait.  Neither may throw.
template <class Record, class Compute, class Apply>
void ordered_chunks(ThreadTeam& team, int member, std::int64_t count, std::vector<Record> (&buffers)[2],
                    Compute&& compute, Apply&& apply) {
  const auto chunk_size = static_cast<std::int64_t>(buffers[0].size());
  int turn = 0;
  for (std::int64_t first = 0; first < count; first += chunk_size, turn ^= 1) {
    const IndexRange chunk{first, std::min(count, first + chunk_size)};
    std::vector<Record>& buffer = buffers[turn];
    const IndexRange mine = part_of(chunk.size(), team.size(), member);
    for (std::int64_t k = mine.first; k < mine.last; ++k) compute(chunk.first + k, buffer[static_cast<std::size_t>(k)]);
    team.barrier();
    apply(chunk, buffer.data());
  }
  team.barrier();  // the buffers may be reused or freed
}

// Called by every member of a running team job, for passes whose elements
// touch few targets each (pairs of atoms).  Chunk by chunk of [0, count):
// visit(e, result) for every element e of the chunk on every member, which
// computes what it needs of e and adds it into the targets it alone owns, so
// that every target receives its contributions in element order; `result` is
// the member's own place for e's results, which it fills when it is the one
// member that accounts for e.  Once every member has visited the chunk,
// sum(chunk, results) on the first member adds the results in element order,
// results(m) being the places of member m (element e at e - chunk.first).
// An element is computed by each member that owns one of its targets; only
// the results pass between members, and each member writes its own buffer
// (no two cores write one cache line).  The buffers (see ChunkBuffers::
// size_for_members) take turns as in ordered_chunks.  Neither may throw.
template <class Record, class Visit, class Sum>
void owned_chunks(ThreadTeam& team, int member, std::int64_t count, std::vector<Record> (&buffers)[2],
                  Visit&& visit, Sum&& sum) {
  const auto region = static_cast<std::int64_t>(buffers[0].size()) / team.size();
  int turn = 0;
  for (std::int64_t first = 0; first < count; first += region, turn ^= 1) {
    const IndexRange chunk{first, std::min(count, first + region)};
    Record* mine = buffers[turn].data() + member * region;
    for (std::int64_t e = chunk.first; e < chunk.last; ++e) visit(e, mine[e - chunk.first]);
    team.barrier();
    if (member == 0) {
      const Record* all = buffers[turn].data();
      sum(chunk, [all, region](int m) { return all + m * region; });
    }
  }
  team.barrier();  // the buffers may be reused or freed
}

// Two buffers of results of type Record for ordered_chunks and owned_chunks:
// a chunk's results stay in the caches of the cores that computed them until
// they are summed.
// Each holds the longest pass it serves up to about kBytes: a small system
// allocates little, and a caller that keeps the buffers allocates once.
template <typename Record>
struct ChunkBuffers {
  static constexpr std::size_t kBytes = 512 * 1024;
  std::vector<Record> buffers[2];

  // Makes room for passes of up to `elements` elements.
  void size_for(std::int64_t elements) { size_for_members(elements, 1); }

  // The same for owned_chunks: a region of each buffer for each of `members`
  // members, each region on cache lines of its own.
  void size_for_members(std::int64_t elements, int members) {
    const auto most = static_cast<std::int64_t>(std::max<std::size_t>(64, kBytes / sizeof(Record)));
    const std::int64_t line = std::max<std::int64_t>(1, 64 / static_cast<std::int64_t>(sizeof(Record)));
    const std::int64_t region = (std::clamp<std::int64_t>(elements, 1, most) + line) / line * line;
    const auto size = static_cast<std::size_t>(members == 1 ? std::clamp<std::int64_t>(elements, 1, most)
                                                            : region * members);
    for (std::vector<Record>& buffer : buffers) buffer.resize(size);
  }
};

}  // namespace kelbrix
