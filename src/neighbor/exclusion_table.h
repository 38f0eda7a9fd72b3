#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/table.h"

namespace kelbrix {

// For every atom, the partners that the pair term must skip: its direct bond
// partners (in bond-table order), then the complete partner list of each of
// them, in partner order.  A row may hold the atom itself and repeated ids.
// Rows are stored back to back (offsets per atom), so they grow with the input.
class ExclusionTable {
 public:
  ExclusionTable() = default;
  // Reads columns 1 and 2 of rows 1 .. bond_count of `bonds`.
  ExclusionTable(const Table& bonds, int bond_count, int atom_count);

  int atom_count() const { return atom_count_; }

  // Direct bond partners of atom a (1-based), in bond-table order.
  std::span<const std::int32_t> bond_partners(int a) const {
    return row_of(partner_start_, partners_, a);
  }
  // The exclusion row of atom a (1-based).
  std::span<const std::int32_t> row(int a) const { return row_of(row_start_, rows_, a); }

  // True when b is in the exclusion row of a (a linear scan, first match ends it).
  bool excluded(int a, int b) const;

 private:
  static std::span<const std::int32_t> row_of(const std::vector<std::int64_t>& start,
                                             const std::vector<std::int32_t>& data, int a) {
    if (start.empty()) return {};
    const auto first = start[static_cast<std::size_t>(a - 1)];
    const auto last = start[static_cast<std::size_t>(a)];
    return {data.data() + first, static_cast<std::size_t>(last - first)};
  }

  int atom_count_ = 0;
  std::vector<std::int64_t> partner_start_;  // atom_count + 1 offsets
  std::vector<std::int32_t> partners_;
  std::vector<std::int64_t> row_start_;  // atom_count + 1 offsets
  std::vector<std::int32_t> rows_;
};

}  // namespace kelbrix
