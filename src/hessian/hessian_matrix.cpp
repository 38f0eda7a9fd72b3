#include "hessian/hessian_matrix.h"

#include <algorithm>
#include <cassert>
#include <span>
#include <sstream>
#include <stdexcept>

#include <sys/mman.h>

#include "hessian/equation_maps.h"

namespace kelbrix {

namespace {

constexpr std::size_t term_index(HessianTerm term) { return static_cast<std::size_t>(term); }

// Pairs (u, v), u < v, of an element's m atoms.
constexpr int atom_pair_count(int m) { return m * (m - 1) / 2; }
constexpr int atom_pair_index(int u, int v, int m) { return u * (2 * m - u - 1) / 2 + (v - u - 1); }

// Large arrays that are read and written all over (the values of the rows)
// are better served by large pages: far fewer address translations miss.
// The kernel takes the advice for memory not yet touched.
void advise_large_pages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t large_page = std::uintptr_t{1} << 21;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + large_page - 1) & ~(large_page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(large_page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Sizes a run-long array for a new pattern.  Patterns of successive renewals
// differ a little: a small reserve saves most reallocations, and the old
// memory is given back before a larger block is taken.
template <typename T>
void resize_for_pattern(std::vector<T>& v, std::size_t size) {
  if (size > v.capacity() || size < v.capacity() / 2) {
    std::vector<T>().swap(v);
    v.reserve(size + size / 32);
    advise_large_pages(v.data(), v.capacity() * sizeof(T));
  }
  v.resize(size);
}

// The atoms of every element of one equation-number map, 0-based.
std::vector<std::int32_t> atoms_of_map(const std::vector<int>& equations) {
  std::vector<std::int32_t> atoms(equations.size() / 3);
  for (std::size_t k = 0; k < atoms.size(); ++k) atoms[k] = (equations[3 * k] - 1) / 3;
  return atoms;
}

void check_pair_list(const NeighborList& list, int atom_count) {
  const auto count = static_cast<std::size_t>(list.pair_count > 0 ? list.pair_count : 0);
  if (list.pair_first.size() < count || list.pair_second.size() < count) {
    throw std::length_error("neighbor list holds fewer pairs than its pair count");
  }
  for (std::size_t p = 0; p < count; ++p) {
    for (const std::int32_t atom : {list.pair_first[p], list.pair_second[p]}) {
      if (atom < 1 || atom > atom_count) {
        std::ostringstream message;
        message << "neighbor pair " << p + 1 << " names atom " << atom << ", outside the atom ids 1 .. "
                << atom_count;
        throw std::out_of_range(message.str());
      }
    }
  }
}

}  // namespace

HessianMatrix::HessianMatrix(int atom_count) : atom_count_(atom_count > 0 ? atom_count : 0) {
  bonded_adjacency_.build(atom_count_, nullptr, {}, {}, scratch_);
}

void HessianMatrix::set_up_bonded_pattern(const MolecularSystem& system) {
  pattern_current_ = false;
  EquationMaps maps;
  fill_bonded_maps(system, maps);
  std::vector<std::int32_t> first;
  std::vector<std::int32_t> second;
  const std::pair<HessianTerm, const std::vector<int>*> terms[] = {
      {HessianTerm::bond, &maps.bond_equations},
      {HessianTerm::angle, &maps.angle_equations},
      {HessianTerm::dihedral, &maps.dihedral_equations},
      {HessianTerm::improper, &maps.improper_equations}};
  for (const auto& [term, map] : terms) {
    const int m = element_atom_count(term);
    bonded_atoms_[term_index(term)] = atoms_of_map(*map);
    element_count_[term_index(term)] = static_cast<std::int64_t>(map->size()) / (3 * m);
    collect_element_atom_pairs(*map, 3 * m, first, second);
  }
  bonded_adjacency_.build(atom_count_, nullptr, first, second, scratch_);
}

void HessianMatrix::renew_pattern(const MolecularSystem& system, bool include_pairs) {
  const NeighborList& list = system.neighbor_list;
  if (include_pairs && pattern_current_ && pairs_in_pattern_ && same_pairs(list)) return;
  pattern_current_ = false;  // until this renewal has completed
  // The adjacency's build finds the pairs' coupling blocks on the way.
  const auto pairs = include_pairs ? static_cast<std::size_t>(std::max(list.pair_count, 0)) : 0;
  auto& pair_slots = slots_[term_index(HessianTerm::pair)];
  resize_for_pattern(pair_slots, pairs);
  element_count_[term_index(HessianTerm::pair)] = static_cast<std::int64_t>(pairs);
  if (include_pairs && system.eam && store_embedding_) {
    // The embedding energy of an atom couples every two of its neighbors.
    check_pair_list(list, atom_count_);
    pairs_by_atom_.build(atom_count_, list);
    std::vector<std::int32_t> first(list.pair_first.begin(), list.pair_first.begin() + static_cast<std::ptrdiff_t>(pairs));
    std::vector<std::int32_t> second(list.pair_second.begin(), list.pair_second.begin() + static_cast<std::ptrdiff_t>(pairs));
    append_shared_neighbor_pairs(pairs_by_atom_, first, second);
    std::vector<std::int32_t> slots(first.size());
    adjacency_.build(atom_count_, &bonded_adjacency_, first, second, scratch_, slots);
    std::copy(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(pairs), pair_slots.begin());
  } else if (include_pairs) {
    check_pair_list(list, atom_count_);
    adjacency_.build(atom_count_, &bonded_adjacency_, std::span(list.pair_first).first(pairs),
                     std::span(list.pair_second).first(pairs), scratch_, pair_slots);
  } else {
    adjacency_ = bonded_adjacency_;
  }
  lay_out_rows();
  find_bonded_slots();
  pattern_current_ = true;
  pairs_in_pattern_ = include_pairs;
}

std::int64_t HessianMatrix::element_count(HessianTerm term) const {
  return element_count_[term_index(term)];
}

// True when the list holds, position by position, the atom pairs the pattern
// was laid out for: then the couplings and every offset still stand.
bool HessianMatrix::same_pairs(const NeighborList& list) const {
  const std::int64_t count = list.pair_count;
  if (count != element_count_[term_index(HessianTerm::pair)] ||
      static_cast<std::int64_t>(list.pair_first.size()) < count ||
      static_cast<std::int64_t>(list.pair_second.size()) < count) {
    return false;
  }
  const std::int32_t* slots = slots_[term_index(HessianTerm::pair)].data();
  auto same_pair = [&](std::int64_t p) {
    const std::int32_t i = list.pair_first[static_cast<std::size_t>(p)];
    const std::int32_t j = list.pair_second[static_cast<std::size_t>(p)];
    if (i < 1 || i > atom_count_ || j < 1 || j > atom_count_) return false;
    if (i == j) return slots[p] < 0;
    const auto partners = adjacency_.partners(std::min(i, j) - 1);
    const std::int32_t slot = slots[p];
    return slot >= 0 && static_cast<std::size_t>(slot) < partners.size() &&
           partners[static_cast<std::size_t>(slot)] == std::max(i, j) - 1;
  };
  ThreadTeam& team = team_for(count);
  std::vector<char> part_same(static_cast<std::size_t>(team.size()), 1);
  team.run([&](int member) {
    const IndexRange part = part_of(count, team.size(), member);
    char& same = part_same[static_cast<std::size_t>(member)];
    for (std::int64_t p = part.first; p < part.last && same; ++p) same = same_pair(p);
  });
  return std::all_of(part_same.begin(), part_same.end(), [](char same) { return same != 0; });
}

// The blocks of the atoms a < b coupled with b, for every b.
void HessianMatrix::count_column_blocks() {
  std::vector<std::int64_t>& start = rows_.block_column_start;
  start.assign(static_cast<std::size_t>(atom_count_) + 1, 0);
  for (std::int32_t a = 0; a < atom_count_; ++a) {
    for (const std::int32_t b : adjacency_.partners(a)) start[static_cast<std::size_t>(b) + 1] += 1;
  }
  for (std::size_t b = 0; b < static_cast<std::size_t>(atom_count_); ++b) start[b + 1] += start[b];
}

void HessianMatrix::lay_out_rows() {
  const auto atoms = static_cast<std::size_t>(atom_count_);
  rows_.atoms = atom_count_;
  rows_.block_start.resize(atoms + 1);
  std::int64_t next = 0;
  for (std::size_t a = 0; a < atoms; ++a) {
    rows_.block_start[a] = next;
    next += static_cast<std::int64_t>(adjacency_.partners(static_cast<int>(a)).size());
  }
  rows_.block_start[atoms] = next;
  count_column_blocks();
  rows_.own.resize(atoms * BlockRows::kOwnStride);
  resize_for_pattern(rows_.block_atom, static_cast<std::size_t>(next));
  resize_for_pattern(rows_.block_value, 9 * static_cast<std::size_t>(next));
  // Atom a's bonded partners, a subset of its partners, take the places
  // after those of the atoms before it.
  std::vector<std::int64_t> bonded_start(atoms + 1, 0);
  for (std::size_t a = 0; a < atoms; ++a) {
    bonded_start[a + 1] = bonded_start[a] + static_cast<std::int64_t>(bonded_adjacency_.partners(static_cast<int>(a)).size());
  }
  rows_.bonded_block.resize(static_cast<std::size_t>(bonded_start[atoms]));
  for_each_part(atom_count_, [&](IndexRange part) {
    for (auto a = static_cast<std::int32_t>(part.first); a < part.last; ++a) {
      const auto partners = adjacency_.partners(a);
      const std::int64_t first = rows_.block_start[static_cast<std::size_t>(a)];
      std::copy(partners.begin(), partners.end(), rows_.block_atom.begin() + first);
      std::int64_t* bonded = rows_.bonded_block.data() + bonded_start[static_cast<std::size_t>(a)];
      std::size_t slot = 0;
      for (const std::int32_t b : bonded_adjacency_.partners(a)) {
        while (partners[slot] != b) ++slot;
        *bonded++ = first + static_cast<std::int64_t>(slot);
      }
    }
  });
}

void HessianMatrix::find_bonded_slots() {
  for (const HessianTerm term :
       {HessianTerm::bond, HessianTerm::angle, HessianTerm::dihedral, HessianTerm::improper}) {
    const int m = element_atom_count(term);
    const auto& atoms = bonded_atoms_[term_index(term)];
    const std::int64_t count = element_count_[term_index(term)];
    auto& slots = slots_[term_index(term)];
    slots.resize(static_cast<std::size_t>(count * atom_pair_count(m)));
    for_each_part(count, [&](IndexRange elements) {
      for (std::int64_t e = elements.first; e < elements.last; ++e) {
        const std::int32_t* atom = atoms.data() + e * m;
        std::int32_t* slot = slots.data() + e * atom_pair_count(m);
        for (int u = 0; u < m; ++u) {
          for (int v = u + 1; v < m; ++v) {
            const std::int32_t a = std::min(atom[u], atom[v]);
            const std::int32_t b = std::max(atom[u], atom[v]);
            *slot++ = a == b ? -1 : static_cast<std::int32_t>(adjacency_.find(a, b));
          }
        }
      }
    });
  }
}

void HessianMatrix::start_values(IndexRange atoms) {
  const auto& start = rows_.block_start;
  std::fill(rows_.block_value.begin() + 9 * start[static_cast<std::size_t>(atoms.first)],
            rows_.block_value.begin() + 9 * start[static_cast<std::size_t>(atoms.last)], 0.0);
  std::fill(rows_.own.begin() + atoms.first * BlockRows::kOwnStride, rows_.own.begin() + atoms.last * BlockRows::kOwnStride,
            0.0);
}

void HessianMatrix::finish_values(IndexRange) {}

void HessianMatrix::assemble(HessianTerm term, std::int64_t element, const std::int32_t* atoms,
                             const double* block, IndexRange owned) {
  const int m = element_atom_count(term);
  const int order = 3 * m;
  const std::int32_t* slots = element_slots(term, element);
  if (std::any_of(slots, slots + atom_pair_count(m), [](std::int32_t s) { return s < 0; })) {
    assemble_repeated_atoms(atoms, m, slots, block, owned);
    return;
  }
  // Distinct atoms: every entry receives one value of the block, so the block
  // may be added one 3 x 3 piece at a time.  Entry (3a+k, 3b+k2), a <= b,
  // takes S(r, c) with c the column of (a, k) and r the row of (b, k2).
  auto S = [&](int r, int c) { return block[c * order + r]; };
  double* value = rows_.block_value.data();
  for (int u = 0; u < m; ++u) {
    const std::int32_t a = atoms[u];
    if (!owned.contains(a)) continue;
    for (int k = 0; k < 3; ++k) {
      for (int k2 = k; k2 < 3; ++k2) own_entry(a, k, k2) += S(3 * u + k2, 3 * u + k);
    }
    for (int v = 0; v < m; ++v) {
      if (atoms[v] <= a) continue;
      const std::int32_t slot = slots[atom_pair_index(std::min(u, v), std::max(u, v), m)];
      assert(adjacency_.partners(a)[static_cast<std::size_t>(slot)] == atoms[v]);
      for (int k = 0; k < 3; ++k) {
        for (int k2 = 0; k2 < 3; ++k2) value[coupled_entry(a, k, slot, k2)] += S(3 * v + k2, 3 * u + k);
      }
    }
  }
}

// An element that names an atom more than once: entries may receive several
// values of the block, which are added in the order of r, then c.
void HessianMatrix::assemble_repeated_atoms(const std::int32_t* atoms, int atom_total,
                                            const std::int32_t* slots, const double* block,
                                            IndexRange owned) {
  const int order = 3 * atom_total;
  double* value = rows_.block_value.data();
  for (int r = 0; r < order; ++r) {
    const int ur = r / 3;
    const std::int64_t lr = 3 * static_cast<std::int64_t>(atoms[ur]) + r % 3;
    for (int c = 0; c < order; ++c) {
      const int uc = c / 3;
      const std::int64_t lc = 3 * static_cast<std::int64_t>(atoms[uc]) + c % 3;
      if (lc > lr || !owned.contains(atoms[uc])) continue;
      if (atoms[uc] == atoms[ur]) {
        own_entry(atoms[uc], c % 3, r % 3) += block[c * order + r];
      } else {
        const std::int32_t slot = slots[atom_pair_index(std::min(ur, uc), std::max(ur, uc), atom_total)];
        value[coupled_entry(atoms[uc], c % 3, slot, r % 3)] += block[c * order + r];
      }
    }
  }
}

void HessianMatrix::assemble_stretch(HessianTerm term, std::int64_t element, std::int32_t i,
                                     std::int32_t j, const double (&m)[3][3], IndexRange owned) {
  const std::int32_t slot = *element_slots(term, element);
  if (slot < 0) {  // one atom twice: the whole 6 x 6 block, entry by entry
    double block[36];
    for (int b = 0; b < 3; ++b) {
      for (int a = 0; a < 3; ++a) {
        block[b * 6 + a] = m[a][b];
        block[(b + 3) * 6 + a + 3] = m[a][b];
        block[(b + 3) * 6 + a] = -m[a][b];
        block[b * 6 + a + 3] = -m[a][b];
      }
    }
    const std::int32_t atoms[2] = {i, j};
    assemble_repeated_atoms(atoms, 2, &slot, block, owned);
    return;
  }
  // Entry (3a+k, 3a+k2) of either atom takes M(k2, k); the coupling entry of
  // coordinate k of the lower atom and k2 of the higher takes -M(k2, k).
  double* value = rows_.block_value.data();
  for (const std::int32_t a : {i, j}) {
    if (!owned.contains(a)) continue;
    for (int k = 0; k < 3; ++k) {
      for (int k2 = k; k2 < 3; ++k2) own_entry(a, k, k2) += m[k2][k];
    }
  }
  const std::int32_t lower = std::min(i, j);
  if (!owned.contains(lower)) return;
  assert(adjacency_.partners(lower)[static_cast<std::size_t>(slot)] == std::max(i, j));
  for (int k = 0; k < 3; ++k) {
    for (int k2 = 0; k2 < 3; ++k2) value[coupled_entry(lower, k, slot, k2)] += -m[k2][k];
  }
}

void HessianMatrix::add_atom_block(std::int32_t a, std::int32_t b, const double (&m)[3][3], IndexRange owned) {
  const std::int32_t lower = std::min(a, b);
  if (!owned.contains(lower)) return;
  if (a == b) {
    for (int k = 0; k < 3; ++k) {
      for (int k2 = k; k2 < 3; ++k2) own_entry(a, k, k2) += m[k][k2];
    }
    return;
  }
  const std::int64_t slot = adjacency_.find(lower, std::max(a, b));
  if (slot < 0) throw std::logic_error("a Hessian block of two atoms outside the pattern");
  double* value = rows_.block_value.data();
  const auto s = static_cast<std::int32_t>(slot);
  for (int k = 0; k < 3; ++k) {
    for (int k2 = 0; k2 < 3; ++k2) value[coupled_entry(lower, k, s, k2)] += a < b ? m[k][k2] : m[k2][k];
  }
}

void HessianMatrix::add_rank_one_blocks(std::int32_t b, double w, const std::array<double, 3>& u,
                                        const std::int32_t* c, const std::array<double, 3>* v, std::size_t count,
                                        IndexRange owned) {
  if (!owned.contains(b)) return;
  const auto partners = adjacency_.partners(b);
  std::size_t slot = 0;
  double* value = rows_.block_value.data();
  for (std::size_t k = 0; k < count; ++k) {
    while (slot < partners.size() && partners[slot] < c[k]) ++slot;
    if (slot == partners.size() || partners[slot] != c[k]) {
      throw std::logic_error("a Hessian block of two atoms outside the pattern");
    }
    const auto s = static_cast<std::int32_t>(slot);
    for (int i = 0; i < 3; ++i) {
      const double wu = w * u[static_cast<std::size_t>(i)];
      for (int j = 0; j < 3; ++j) value[coupled_entry(b, i, s, j)] += wu * v[k][static_cast<std::size_t>(j)];
    }
  }
}

}  // namespace kelbrix
