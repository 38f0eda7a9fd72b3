#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kelbrix {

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
  void build(int atom_count, const AtomAdjacency* base, std::span<const std::int32_t> first,
             std::span<const std::int32_t> second);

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
