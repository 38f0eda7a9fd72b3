#include "hessian/atom_adjacency.h"

#include <algorithm>

namespace kelbrix {

std::int64_t AtomAdjacency::find(int a, int b) const {
  const auto row = partners(a);
  const auto it = std::lower_bound(row.begin(), row.end(), b);
  return (it != row.end() && *it == b) ? it - row.begin() : -1;
}

void AtomAdjacency::build(int atom_count, const AtomAdjacency* base,
                          std::span<const std::int32_t> first,
                          std::span<const std::int32_t> second) {
  const auto n = static_cast<std::size_t>(atom_count);
  const bool has_base = base != nullptr && base->atom_count() == atom_count;
  // Pass 1: room per atom for the base partners and the new pairs.
  std::vector<std::int64_t> room(n + 1, 0);
  if (has_base) {
    for (std::size_t a = 0; a < n; ++a) room[a + 1] = base->partners(static_cast<int>(a)).size();
  }
  for (std::size_t k = 0; k < first.size(); ++k) {
    const auto lo = std::min(first[k], second[k]);
    if (lo != std::max(first[k], second[k])) ++room[static_cast<std::size_t>(lo)];
  }
  for (std::size_t a = 0; a < n; ++a) room[a + 1] += room[a];
  // Pass 2: fill, then sort each atom's run and drop repeats, compacting in place.
  std::vector<std::int32_t> filled(static_cast<std::size_t>(room[n]));
  std::vector<std::int64_t> next(room.begin(), room.end() - 1);
  if (has_base) {
    for (std::size_t a = 0; a < n; ++a) {
      const auto own = base->partners(static_cast<int>(a));
      std::copy(own.begin(), own.end(), filled.begin() + next[a]);
      next[a] += static_cast<std::int64_t>(own.size());
    }
  }
  for (std::size_t k = 0; k < first.size(); ++k) {
    const auto lo = std::min(first[k], second[k]);
    const auto hi = std::max(first[k], second[k]);
    if (lo != hi) filled[static_cast<std::size_t>(next[static_cast<std::size_t>(lo - 1)]++)] = hi - 1;
  }
  start_.assign(n + 1, 0);
  std::int64_t kept = 0;
  for (std::size_t a = 0; a < n; ++a) {
    const auto run_first = filled.begin() + room[a];
    const auto run_last = filled.begin() + room[a + 1];
    std::sort(run_first, run_last);
    const auto unique_last = std::unique(run_first, run_last);
    kept = std::copy(run_first, unique_last, filled.begin() + kept) - filled.begin();
    start_[a + 1] = kept;
  }
  filled.resize(static_cast<std::size_t>(kept));
  partners_.swap(filled);
}

void collect_element_atom_pairs(const std::vector<int>& equations, int order,
                                std::vector<std::int32_t>& first, std::vector<std::int32_t>& second) {
  std::vector<std::int32_t> atoms;
  for (std::size_t e = 0; e + static_cast<std::size_t>(order) <= equations.size();
       e += static_cast<std::size_t>(order)) {
    atoms.clear();
    for (int k = 0; k < order; ++k) {
      const int equation = equations[e + static_cast<std::size_t>(k)];
      if (equation < 1) continue;
      const std::int32_t atom = (equation - 1) / 3 + 1;
      if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) atoms.push_back(atom);
    }
    for (std::size_t u = 0; u < atoms.size(); ++u) {
      for (std::size_t v = u + 1; v < atoms.size(); ++v) {
        first.push_back(atoms[u]);
        second.push_back(atoms[v]);
      }
    }
  }
}

}  // namespace kelbrix
