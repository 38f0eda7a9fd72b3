#include "hessian/pattern_store.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace kelbrix {

namespace {

constexpr int kCachedOrder = 12;  // blocks up to 12 x 12 look each atom pair up once

[[noreturn]] void outside_pattern() {
  throw std::logic_error("element block couples atoms outside the Hessian pattern");
}

}  // namespace

void PatternStore::set_adjacency(AtomAdjacency adjacency) {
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

void PatternStore::allocate_values() { values_.assign(static_cast<std::size_t>(entry_count()), 0.0); }

void PatternStore::release_values() { std::vector<double>().swap(values_); }

void PatternStore::zero_values() { std::fill(values_.begin(), values_.end(), 0.0); }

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
  rows.csr_column.resize(values_.size());
  rows.csr_value.resize(values_.size());
  std::size_t next = 0;
  auto keep_nonzero = [&](std::size_t at, int column) {
    const double v = values_[at];
    if (v != 0.0) {  // drops 0 and -0.0, keeps NaN
      rows.csr_column[next] = column;
      rows.csr_value[next] = v;
      ++next;
    }
  };
  for (int a = 0; a < atoms; ++a) {
    const auto coupled = adjacency_.partners(a);
    for (int k = 0; k < 3; ++k) {
      const int row = 3 * a + k;
      std::size_t at = static_cast<std::size_t>(row_start_[static_cast<std::size_t>(row)]);
      rows.csr_row_start[static_cast<std::size_t>(row)] = static_cast<std::int64_t>(next);
      rows.csr_column[next] = row;  // the diagonal is always kept
      rows.csr_value[next] = values_[at++];
      ++next;
      for (int column = row + 1; column < 3 * a + 3; ++column) keep_nonzero(at++, column);
      for (const auto b : coupled) {
        for (int kb = 0; kb < 3; ++kb) keep_nonzero(at++, 3 * b + kb);
      }
    }
  }
  rows.csr_row_start[n] = static_cast<std::int64_t>(next);
  rows.csr_column.resize(next);
  rows.csr_value.resize(next);
}

}  // namespace kelbrix
