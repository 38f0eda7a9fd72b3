#pragma once

#include <cstring>
#include <random>
#include <vector>

#include "hessian/compressed_rows.h"
#include "hessian/hessian_matrix.h"
#include "model/molecular_system.h"

namespace kelbrix::testing {

// A system of `atoms` atoms at the origin with the given terms (atom ids only).
struct Topology {
  std::vector<std::vector<int>> bonds{};
  std::vector<std::vector<int>> angles{};
  std::vector<std::vector<int>> dihedrals{};
  std::vector<std::vector<int>> impropers{};
};

inline Table term_table(const std::vector<std::vector<int>>& rows, int columns) {
  Table t(static_cast<int>(rows.size()), columns);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) t(static_cast<int>(r) + 1, static_cast<int>(c) + 1) = rows[r][c];
  }
  return t;
}

inline MolecularSystem system_with(int atoms, const Topology& topology) {
  MolecularSystem s;
  s.atom_count = atoms;
  s.atoms = Table(atoms, atom_column::count);
  for (int i = 1; i <= atoms; ++i) s.atoms(i, atom_column::id) = i;
  s.wrapped_atoms = s.atoms;
  s.bond_count = static_cast<int>(topology.bonds.size());
  s.angle_count = static_cast<int>(topology.angles.size());
  s.dihedral_count = static_cast<int>(topology.dihedrals.size());
  s.improper_count = static_cast<int>(topology.impropers.size());
  s.bonds = term_table(topology.bonds, 4);
  s.angles = term_table(topology.angles, 5);
  s.dihedrals = term_table(topology.dihedrals, 9);
  s.impropers = term_table(topology.impropers, 5);
  return s;
}

// Row starts, columns and values of compressed rows, 1-based like the worked figures.
inline std::vector<long long> one_based_row_starts(const CompressedRows& rows) {
  std::vector<long long> out;
  for (const auto s : rows.csr_row_start) out.push_back(s + 1);
  return out;
}
inline std::vector<int> one_based_columns(const CompressedRows& rows) {
  std::vector<int> out;
  for (int k = 0; k < static_cast<int>(rows.csr_row_start.back()); ++k) out.push_back(rows.csr_column[static_cast<std::size_t>(k)] + 1);
  return out;
}

// Bitwise equality of two compressed-row sets (distinguishes -0.0, compares NaN payloads).
inline bool identical(const CompressedRows& a, const CompressedRows& b) {
  return a.n == b.n && a.csr_row_start == b.csr_row_start && a.csr_column == b.csr_column &&
         a.csr_value.size() == b.csr_value.size() &&
         std::memcmp(a.csr_value.data(), b.csr_value.data(), a.csr_value.size() * sizeof(double)) == 0;
}

}  // namespace kelbrix::testing
