#include "hessian/pattern_store.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

namespace kelbrix {

namespace {

constexpr int kCachedOrder = 12;  // blocks up to 12 x 12 look each atom pair up once

[[noreturn]] void outside_pattern() {
  throw std::logic_error("element block couples atoms outside the Hessian pattern");
}

}  // namespace

void PatternStore::set_adjacency(AtomAdjacency adjacency) {
  clear_pair_map();
  adjacency_ = std::move(adjacency);
  const int atoms = adjacency_.atom_count();
  row_start_.resize(3 * static_cast<std::size_t>(atoms) + 1);
  std::int64_t next = 0;
  for (int a = 0; a < atoms; ++a) {
    const auto coupled = 3 * static_cast<std::int64_t>(adjacency_.partners(a).size());
    for (int k = 0; k < 3; ++k) {
      row_start_[3 * static_cast<std::size_t>(a) + static_cast<std::size_t>(k)] = next;
      next += (3 - k) + coupled;
    }
  }
  row_start_.back() = next;
}

void PatternStore::allocate_values() {
  values_.assign(static_cast<std::size_t>(entry_count()), 0.0);
  values_zero_ = true;
}

void PatternStore::release_values() {
  std::vector<double>().swap(values_);
  values_zero_ = false;
}

// Values already 0 since the last allocation or zeroing are not written again.
void PatternStore::zero_values() {
  if (!values_zero_) std::fill(values_.begin(), values_.end(), 0.0);
  values_zero_ = true;
}

void PatternStore::clear_pair_map() {
  pair_map_ = nullptr;
  pair_map_elements_ = 0;
  pair_partner_index_.clear();
}

void PatternStore::index_pair_map(const std::vector<int>& pair_equations) {
  clear_pair_map();
  const int atoms = adjacency_.atom_count();
  const std::size_t elements = pair_equations.size() / 6;
  // The first atom of each plain pair (whole atoms a < b), else -1; then the
  // pairs grouped by it, and each group's partner indices read from a scratch
  // table of that atom's partners.
  pair_partner_index_.resize(elements);
  std::vector<std::int64_t> group(static_cast<std::size_t>(atoms) + 1, 0);
  auto whole_atom = [&](const int* e) {
    return e[0] >= 1 && (e[0] - 1) % 3 == 0 && e[1] == e[0] + 1 && e[2] == e[0] + 2 &&
           e[2] <= 3 * atoms;
  };
  for (std::size_t p = 0; p < elements; ++p) {
    const int* e = &pair_equations[6 * p];
    const bool plain = whole_atom(e) && whole_atom(e + 3) && e[0] < e[3];
    const int a = plain ? (e[0] - 1) / 3 : -1;
    pair_partner_index_[p] = a;
    if (plain) ++group[static_cast<std::size_t>(a) + 1];
  }
  for (std::size_t a = 0; a < static_cast<std::size_t>(atoms); ++a) group[a + 1] += group[a];
  std::vector<std::uint32_t> by_atom(static_cast<std::size_t>(group.back()));
  {
    std::vector<std::int64_t> next(group.begin(), group.end() - 1);
    for (std::size_t p = 0; p < elements; ++p) {
      const std::int32_t a = pair_partner_index_[p];
      if (a >= 0) by_atom[static_cast<std::size_t>(next[static_cast<std::size_t>(a)]++)] = static_cast<std::uint32_t>(p);
    }
  }
  partner_slot_.assign(static_cast<std::size_t>(atoms), -1);
  for (int a = 0; a < atoms; ++a) {
    const auto begin = group[static_cast<std::size_t>(a)];
    const auto end = group[static_cast<std::size_t>(a) + 1];
    if (begin == end) continue;
    const auto partners = adjacency_.partners(a);
    for (std::size_t k = 0; k < partners.size(); ++k) partner_slot_[static_cast<std::size_t>(partners[k])] = static_cast<std::int32_t>(k);
    for (auto g = begin; g < end; ++g) {
      const std::uint32_t p = by_atom[static_cast<std::size_t>(g)];
      const int b = (pair_equations[6 * static_cast<std::size_t>(p) + 3] - 1) / 3;
      pair_partner_index_[p] = partner_slot_[static_cast<std::size_t>(b)];
    }
    for (const auto b : partners) partner_slot_[static_cast<std::size_t>(b)] = -1;
  }
  pair_map_ = pair_equations.data();
  pair_map_elements_ = elements;
}

bool PatternStore::assemble_indexed_pair(const int* equations, const double* block) {
  // Comparing addresses as integers: `equations` may point anywhere.
  const auto at = reinterpret_cast<std::uintptr_t>(equations);
  const auto base = reinterpret_cast<std::uintptr_t>(pair_map_);
  constexpr std::uintptr_t element_bytes = 6 * sizeof(int);
  if (pair_map_ == nullptr || at < base || (at - base) % element_bytes != 0) return false;
  const std::uintptr_t p = (at - base) / element_bytes;
  if (p >= pair_map_elements_) return false;
  const std::int32_t index = pair_partner_index_[p];
  if (index < 0) return false;
  // The element still names the atoms it was indexed for (the map is not
  // meant to change, but a wrong block would go unnoticed).
  const int* e = equations;
  if (e[1] != e[0] + 1 || e[2] != e[0] + 2 || e[4] != e[3] + 1 || e[5] != e[3] + 2) return false;
  if (e[0] < 1 || (e[0] - 1) % 3 != 0 || e[3] < 1 || (e[3] - 1) % 3 != 0) return false;
  const int a = (e[0] - 1) / 3;
  const int b = (e[3] - 1) / 3;
  if (a >= b) return false;
  const auto partners = adjacency_.partners(a);
  if (static_cast<std::size_t>(index) >= partners.size() || partners[static_cast<std::size_t>(index)] != b) {
    return false;
  }
  add_pair_block(a, b, 3 * static_cast<std::int64_t>(index), block);
  return true;
}

// The 6 x 6 block of atoms a < b whose coupling block starts `offset` after
// the own-atom columns of a's rows: the upper triangles of the two own-atom
// blocks and the whole (a, b) block, S(r, c) into entry (L(c), L(r)).
void PatternStore::add_pair_block(int a, int b, std::int64_t offset, const double* block) {
  double* values = values_.data();
  for (int k = 0; k < 3; ++k) {
    const double* column = block + 6 * k;  // column k of S: the coordinate k of a
    double* own = values + row_start_[static_cast<std::size_t>(3 * a + k)];
    for (int k2 = k; k2 < 3; ++k2) own[k2 - k] += column[k2];
    double* coupled = own + (3 - k) + offset;
    for (int k2 = 0; k2 < 3; ++k2) coupled[k2] += column[3 + k2];
  }
  for (int k = 0; k < 3; ++k) {
    const double* column = block + 6 * (3 + k);  // column 3 + k: the coordinate k of b
    double* own = values + row_start_[static_cast<std::size_t>(3 * b + k)];
    for (int k2 = k; k2 < 3; ++k2) own[k2 - k] += column[3 + k2];
  }
}

std::int64_t PatternStore::position(int row, int column) const {
  const int a = row / 3;
  const int b = column / 3;
  const std::int64_t start = row_start_[static_cast<std::size_t>(row)];
  if (a == b) return start + (column - row);
  const std::int64_t index = adjacency_.find(a, b);
  if (index < 0) outside_pattern();
  return start + (3 - row % 3) + 3 * index + column % 3;
}

bool PatternStore::assemble_distinct_atoms(const int* equations, int order, const double* block) {
  if (order % 3 != 0 || order > kCachedOrder) return false;
  const int atoms = order / 3;
  std::array<int, kCachedOrder / 3> atom{};
  for (int u = 0; u < atoms; ++u) {
    const int* e = equations + 3 * u;
    if (e[0] < 1 || (e[0] - 1) % 3 != 0 || e[1] != e[0] + 1 || e[2] != e[0] + 2) return false;
    atom[static_cast<std::size_t>(u)] = (e[0] - 1) / 3;
    for (int v = 0; v < u; ++v) {
      if (atom[static_cast<std::size_t>(v)] == atom[static_cast<std::size_t>(u)]) return false;
    }
  }
  // Each entry receives exactly one value of the block, so the atom pairs may be
  // taken one 3 x 3 piece at a time.  Entry (3a+k, 3b+k2), a <= b, takes S(r, c)
  // with c the column of (a, k) and r the row of (b, k2).
  const auto m = static_cast<std::size_t>(order);
  for (int u = 0; u < atoms; ++u) {
    const int a = atom[static_cast<std::size_t>(u)];
    for (int v = 0; v < atoms; ++v) {
      const int b = atom[static_cast<std::size_t>(v)];
      if (b < a) continue;
      std::int64_t offset = 0;
      if (b != a) {
        const std::int64_t index = adjacency_.find(a, b);
        if (index < 0) outside_pattern();
        offset = 3 * index;
      }
      for (int k = 0; k < 3; ++k) {
        const double* from = block + static_cast<std::size_t>(3 * u + k) * m + static_cast<std::size_t>(3 * v);
        double* to = values_.data() + row_start_[static_cast<std::size_t>(3 * a + k)];
        if (b == a) {
          for (int k2 = k; k2 < 3; ++k2) to[k2 - k] += from[k2];
        } else {
          to += (3 - k) + offset;
          for (int k2 = 0; k2 < 3; ++k2) to[k2] += from[k2];
        }
      }
    }
  }
  return true;
}

void PatternStore::assemble_block(const int* equations, int order, const double* block) {
  const int n = static_cast<int>(row_start_.size()) - 1;
  if (values_.size() != static_cast<std::size_t>(entry_count())) {
    throw std::logic_error("pattern values are not allocated for the current pattern");
  }
  for (int k = 0; k < order; ++k) {
    if (equations[k] > n) throw std::logic_error("element block names an equation above n");
  }
  auto value = [&](int r, int c) {
    return block[static_cast<std::size_t>(c) * static_cast<std::size_t>(order) + static_cast<std::size_t>(r)];
  };
  values_zero_ = false;
  if (order == 6 && assemble_indexed_pair(equations, block)) return;
  if (assemble_distinct_atoms(equations, order, block)) return;
  if (order > kCachedOrder) {
    for (int r = 0; r < order; ++r) {
      if (equations[r] < 1) continue;
      for (int c = 0; c < order; ++c) {
        if (equations[c] < 1 || equations[c] > equations[r]) continue;
        values_[static_cast<std::size_t>(position(equations[c] - 1, equations[r] - 1))] += value(r, c);
      }
    }
    return;
  }
  // The offset of the 3 x 3 block of each pair of the element's atoms, found once.
  // slot[k] is the first equation of the element that belongs to the atom of equation k.
  std::array<int, kCachedOrder> atom{};
  std::array<int, kCachedOrder> slot{};
  for (int k = 0; k < order; ++k) {
    atom[static_cast<std::size_t>(k)] = (equations[k] - 1) / 3;
    slot[static_cast<std::size_t>(k)] = k;
    for (int earlier = 0; earlier < k; ++earlier) {
      if (atom[static_cast<std::size_t>(earlier)] == atom[static_cast<std::size_t>(k)]) {
        slot[static_cast<std::size_t>(k)] = slot[static_cast<std::size_t>(earlier)];
        break;
      }
    }
  }
  std::array<std::int64_t, kCachedOrder * kCachedOrder> pair_offset;
  pair_offset.fill(-1);
  for (int r = 0; r < order; ++r) {
    const int hi = equations[r] - 1;
    if (hi < 0) continue;
    for (int c = 0; c < order; ++c) {
      const int lo = equations[c] - 1;
      if (lo < 0 || lo > hi) continue;
      const std::int64_t start = row_start_[static_cast<std::size_t>(lo)];
      std::int64_t at;
      if (atom[static_cast<std::size_t>(c)] == atom[static_cast<std::size_t>(r)]) {
        at = start + (hi - lo);
      } else {
        auto& offset = pair_offset[static_cast<std::size_t>(slot[static_cast<std::size_t>(c)] * kCachedOrder +
                                                   slot[static_cast<std::size_t>(r)])];
        if (offset < 0) {
          const std::int64_t index = adjacency_.find(atom[static_cast<std::size_t>(c)], atom[static_cast<std::size_t>(r)]);
          if (index < 0) outside_pattern();
          offset = 3 * index;
        }
        at = start + (3 - lo % 3) + offset + hi % 3;
      }
      values_[static_cast<std::size_t>(at)] += value(r, c);
    }
  }
}

void PatternStore::convert_to_compressed_rows(CompressedRows& rows) const {
  const int atoms = adjacency_.atom_count();
  const auto n = static_cast<std::size_t>(3 * atoms);
  if (values_.size() != static_cast<std::size_t>(entry_count())) {
    throw std::logic_error("pattern values are not allocated for the current pattern");
  }
  rows.n = static_cast<int>(n);
  rows.csr_row_start.resize(n + 1);
  CompressedRowsWriter out(rows, values_.size());
  for (int a = 0; a < atoms; ++a) {
    const auto coupled = adjacency_.partners(a);
    for (int k = 0; k < 3; ++k) {
      const int row = 3 * a + k;
      std::size_t at = static_cast<std::size_t>(row_start_[static_cast<std::size_t>(row)]);
      rows.csr_row_start[static_cast<std::size_t>(row)] = out.size();
      out.keep(row, values_[at++]);  // the diagonal is always kept
      for (int column = row + 1; column < 3 * a + 3; ++column) out.keep_nonzero(column, values_[at++]);
      for (const auto b : coupled) {
        for (int kb = 0; kb < 3; ++kb) out.keep_nonzero(3 * b + kb, values_[at++]);
      }
    }
  }
  rows.csr_row_start[n] = out.size();
}

}  // namespace kelbrix
