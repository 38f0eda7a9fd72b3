#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kelbrix {

// Working arrays of AtomAdjacency::build, kept between builds so that a
// renewal of the pattern reuses their memory.
struct AdjacencyScratch {
  std::vector<std::int64_t> by_hi;      // counting sort of the couplings by their higher atom
  std::vector<std::int64_t> by_lo;      // and by their lower atom
  std::vector<std::int32_t> sorted_lo;  // the lower atoms, grouped by higher atom
  std::vector<std::int32_t> sorted_id;  // with the pair of each (-1: a coupling of the base)
  std::vector<std::int32_t> row_hi;     // the higher atoms, grouped by lower atom, ascending
  std::vector<std::int32_t> row_id;
  std::vector<std::int64_t> unique;     // distinct partners per atom
};

// Which atoms some element couples: for each atom a (0-based), the distinct
// atoms b > a, in increasing order, stored back to back.
class AtomAdjacency {
 public:
  int atom_count() const { return start_.empty() ? 0 : static_cast<int>(start_.size()) - 1; }
  std::int64_t partner_total() const { return start_.empty() ? 0 : start_.back(); }

  std::span<const std::int32_t> partners(int a) const {
    const auto first = start_[static_cast<std::size_t>(a)];
    return {partners_.data() + first, static_cast<std::size_t>(start_[static_cast<std::size_t>(a) + 1] - first)};
  }

  // Index of b among the partners of a (a < b), or -1 when they are not coupled.
  std::int64_t find(int a, int b) const;

  // Rebuilds from the couplings of `base` plus the atom pairs (first[k], second[k])
  // given as 1-based atom ids, in either order; pairs of an atom with itself
  // couple nothing.  `base` may be this adjacency's own copy only if distinct.
  // When `pair_slots` is not empty (one entry per pair), it receives the index
  // of each pair's higher atom among the partners of its lower one (-1 for a
  // pair of an atom with itself).
  void build(int atom_count, const AtomAdjacency* base, std::span<const std::int32_t> first,
             std::span<const std::int32_t> second, AdjacencyScratch& scratch,
             std::span<std::int32_t> pair_slots = {});

 private:
  std::vector<std::int64_t> start_;
  std::vector<std::int32_t> partners_;
};

// The 1-based atom pairs that the elements of one equation-number map couple:
// the distinct atoms (equation e belongs to atom (e - 1) / 3 + 1) of every
// element of `order` equations, taken two at a time.
void collect_element_atom_pairs(const std::vector<int>& equations, int order,
                                std::vector<std::int32_t>& first, std::vector<std::int32_t>& second);

}  // namespace kelbrix
