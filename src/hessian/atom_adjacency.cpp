#include "hessian/atom_adjacency.h"

#include <algorithm>

#include "parallel/thread_team.h"

namespace kelbrix {

std::int64_t AtomAdjacency::find(int a, int b) const {
  const auto row = partners(a);
  const auto it = std::lower_bound(row.begin(), row.end(), b);
  return (it != row.end() && *it == b) ? it - row.begin() : -1;
}

void AtomAdjacency::build(int atom_count, const AtomAdjacency* base,
                          std::span<const std::int32_t> first,
                          std::span<const std::int32_t> second, AdjacencyScratch& s,
                          std::span<std::int32_t> pair_slots) {
  const auto n = static_cast<std::size_t>(atom_count > 0 ? atom_count : 0);
  const bool has_base = base != nullptr && base->atom_count() == atom_count;
  // Every coupling (lo, hi) with lo < hi (0-based), from the base and the
  // pairs, with the pair it comes from (-1: the base).
  auto for_each_coupling = [&](auto&& visit) {
    if (has_base) {
      for (std::size_t a = 0; a < n; ++a) {
        for (const auto b : base->partners(static_cast<int>(a))) visit(static_cast<std::int32_t>(a), b, -1);
      }
    }
    for (std::size_t k = 0; k < first.size(); ++k) {
      const auto lo = std::min(first[k], second[k]);
      const auto hi = std::max(first[k], second[k]);
      if (lo != hi) visit(lo - 1, hi - 1, static_cast<std::int32_t>(k));
    }
  };
  // Two counting sorts instead of a sort per atom: the couplings grouped by
  // hi, then dealt to the rows of lo in increasing hi, so that every row comes
  // out sorted with its repeats side by side.  The counts become the cursors
  // of the dealing: afterwards by_x[a] is where group a + 1 starts.
  s.by_hi.assign(n + 1, 0);
  s.by_lo.assign(n + 1, 0);
  for_each_coupling([&](std::int32_t lo, std::int32_t hi, std::int32_t) {
    ++s.by_hi[static_cast<std::size_t>(hi) + 1];
    ++s.by_lo[static_cast<std::size_t>(lo) + 1];
  });
  for (std::size_t a = 0; a < n; ++a) {
    s.by_hi[a + 1] += s.by_hi[a];
    s.by_lo[a + 1] += s.by_lo[a];
  }
  const auto couplings = static_cast<std::size_t>(s.by_hi[n]);
  s.sorted_lo.resize(couplings);
  s.sorted_id.resize(couplings);
  for_each_coupling([&](std::int32_t lo, std::int32_t hi, std::int32_t id) {
    const auto at = static_cast<std::size_t>(s.by_hi[static_cast<std::size_t>(hi)]++);
    s.sorted_lo[at] = lo;
    s.sorted_id[at] = id;
  });
  s.row_hi.resize(couplings);
  s.row_id.resize(couplings);
  for (std::size_t hi = 0, k = 0; hi < n; ++hi) {
    for (; k < static_cast<std::size_t>(s.by_hi[hi]); ++k) {
      const auto at = static_cast<std::size_t>(s.by_lo[static_cast<std::size_t>(s.sorted_lo[k])]++);
      s.row_hi[at] = static_cast<std::int32_t>(hi);
      s.row_id[at] = s.sorted_id[k];
    }
  }
  // Row a of the dealt couplings is [row_first(a), by_lo[a]).
  auto row_first = [&](std::size_t a) { return a == 0 ? std::int64_t{0} : s.by_lo[a - 1]; };
  s.unique.assign(n + 1, 0);
  for_each_part(static_cast<std::int64_t>(n), [&](IndexRange atoms) {
    for (auto a = static_cast<std::size_t>(atoms.first); a < static_cast<std::size_t>(atoms.last); ++a) {
      std::int64_t distinct = 0;
      for (auto k = row_first(a); k < s.by_lo[a]; ++k) {
        distinct += (k == row_first(a) || s.row_hi[static_cast<std::size_t>(k)] != s.row_hi[static_cast<std::size_t>(k) - 1]);
      }
      s.unique[a + 1] = distinct;
    }
  });
  start_.assign(n + 1, 0);
  for (std::size_t a = 0; a < n; ++a) start_[a + 1] = start_[a] + s.unique[a + 1];
  partners_.resize(static_cast<std::size_t>(start_[n]));
  for_each_part(static_cast<std::int64_t>(n), [&](IndexRange atoms) {
    for (auto a = static_cast<std::size_t>(atoms.first); a < static_cast<std::size_t>(atoms.last); ++a) {
      std::int64_t slot = -1;
      for (auto k = row_first(a); k < s.by_lo[a]; ++k) {
        const auto at = static_cast<std::size_t>(k);
        if (k == row_first(a) || s.row_hi[at] != s.row_hi[at - 1]) {
          partners_[static_cast<std::size_t>(start_[a] + ++slot)] = s.row_hi[at];
        }
        if (s.row_id[at] >= 0 && !pair_slots.empty()) {
          pair_slots[static_cast<std::size_t>(s.row_id[at])] = static_cast<std::int32_t>(slot);
        }
      }
    }
  });
  if (!pair_slots.empty()) {
    for (std::size_t k = 0; k < first.size(); ++k) {
      if (first[k] == second[k]) pair_slots[k] = -1;
    }
  }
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
