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
  const auto n = static_cast<std::size_t>(atom_count > 0 ? atom_count : 0);
  const bool has_base = base != nullptr && base->atom_count() == atom_count;
  // Every coupling (lo, hi), lo < hi (0-based), from the base and the pairs.
  auto for_each_coupling = [&](auto&& visit) {
    if (has_base) {
      for (std::size_t a = 0; a < n; ++a) {
        for (const auto b : base->partners(static_cast<int>(a))) visit(static_cast<std::int32_t>(a), b);
      }
    }
    for (std::size_t k = 0; k < first.size(); ++k) {
      const auto lo = std::min(first[k], second[k]);
      const auto hi = std::max(first[k], second[k]);
      if (lo != hi) visit(lo - 1, hi - 1);
    }
  };
  // Two counting sorts instead of a sort per atom: the couplings grouped by
  // hi, then dealt to the rows of lo in increasing hi, so that every row comes
  // out sorted with its repeats side by side.
  std::vector<std::int64_t> by_hi(n + 1, 0);
  std::vector<std::int64_t> room(n + 1, 0);
  for_each_coupling([&](std::int32_t lo, std::int32_t hi) {
    ++by_hi[static_cast<std::size_t>(hi) + 1];
    ++room[static_cast<std::size_t>(lo) + 1];
  });
  for (std::size_t a = 0; a < n; ++a) {
    by_hi[a + 1] += by_hi[a];
    room[a + 1] += room[a];
  }
  std::vector<std::int32_t> lo_by_hi(static_cast<std::size_t>(by_hi[n]));
  {
    std::vector<std::int64_t> next(by_hi.begin(), by_hi.end() - 1);
    for_each_coupling([&](std::int32_t lo, std::int32_t hi) {
      lo_by_hi[static_cast<std::size_t>(next[static_cast<std::size_t>(hi)]++)] = lo;
    });
  }
  std::vector<std::int32_t> filled(lo_by_hi.size());
  std::vector<std::int64_t> next(room.begin(), room.end() - 1);
  for (std::size_t hi = 0; hi < n; ++hi) {
    for (auto k = by_hi[hi]; k < by_hi[hi + 1]; ++k) {
      const auto lo = static_cast<std::size_t>(lo_by_hi[static_cast<std::size_t>(k)]);
      filled[static_cast<std::size_t>(next[lo]++)] = static_cast<std::int32_t>(hi);
    }
  }
  // Drop the repeats, compacting in place.
  start_.assign(n + 1, 0);
  std::int64_t kept = 0;
  for (std::size_t a = 0; a < n; ++a) {
    const auto run_first = filled.begin() + room[a];
    const auto run_last = filled.begin() + room[a + 1];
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
