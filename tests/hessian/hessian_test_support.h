#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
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

// Bitwise equality of the kept entries of two compressed-row sets
// (distinguishes -0.0, compares NaN payloads).
inline bool identical(const CompressedRows& a, const CompressedRows& b) {
  if (a.n != b.n || a.csr_row_start != b.csr_row_start || a.csr_row_start.empty()) return false;
  const auto kept = static_cast<std::size_t>(a.csr_row_start.back());
  if (a.csr_column.size() < kept || b.csr_column.size() < kept || a.csr_value.size() < kept ||
      b.csr_value.size() < kept) {
    return false;
  }
  return std::equal(a.csr_column.begin(), a.csr_column.begin() + static_cast<std::ptrdiff_t>(kept),
                    b.csr_column.begin()) &&
         std::memcmp(a.csr_value.data(), b.csr_value.data(), kept * sizeof(double)) == 0;
}

// Chains of four atoms with bonds, angles and dihedrals, impropers across
// chains (far-apart ids), an angle that names one atom twice, and a bond
// listed twice; atoms at random places in a periodic box.  Exact zeros come
// from entries whose only contribution is a zero of a block.
inline MolecularSystem random_molecular_system(int atoms, double box, unsigned seed) {
  std::mt19937_64 engine(seed);
  std::uniform_int_distribution<int> any_atom(1, atoms);
  Topology t;
  for (int a = 1; a + 3 <= atoms; a += 4) {
    t.bonds.push_back({a, a + 1});
    t.bonds.push_back({a + 1, a + 2});
    t.bonds.push_back({a + 2, a + 3});
    t.angles.push_back({a, a + 1, a + 2});
    t.angles.push_back({a + 1, a + 2, a + 3});
    t.dihedrals.push_back({a, a + 1, a + 2, a + 3});
  }
  for (int k = 0; k < atoms / 10; ++k) {
    t.impropers.push_back({any_atom(engine), any_atom(engine), any_atom(engine), any_atom(engine)});
  }
  t.angles.push_back({3, 5, 3});
  t.bonds.push_back({1, 2});
  auto system = system_with(atoms, t);
  std::uniform_real_distribution<double> place(0.0, box);
  for (int i = 1; i <= atoms; ++i) {
    for (int d = 0; d < 3; ++d) system.wrapped_atoms(i, atom_column::x + d) = place(engine);
  }
  system.atoms = system.wrapped_atoms;
  system.box_length = {box, box, box};
  system.box_hi = system.box_length;
  return system;
}

// Random block values with exact zeros, -0.0 and the odd NaN.
class BlockSource {
 public:
  explicit BlockSource(unsigned seed) : engine_(seed) {}
  std::vector<double> next(int order) {
    std::vector<double> block(static_cast<std::size_t>(order * order));
    for (auto& v : block) {
      const int kind = std::uniform_int_distribution<int>(0, 99)(engine_);
      v = kind < 10 ? 0.0 : kind < 15 ? -0.0 : kind == 15 && nan_left_-- > 0 ? std::nan("") :
                                                   std::uniform_real_distribution<double>(-1, 1)(engine_);
    }
    return block;
  }

 private:
  std::mt19937_64 engine_;
  int nan_left_ = 3;
};

inline CompressedRows assemble_all(HessianMatrix& hessian, unsigned seed) {
  BlockSource source(seed);
  HessianStore& store = hessian.store();
  store.zero_values();
  const auto& maps = hessian.maps();
  for (const auto& [map, order] : {std::pair{&maps.pair_equations, 6}, {&maps.bond_equations, 6},
                                   {&maps.angle_equations, 9}, {&maps.dihedral_equations, 12},
                                   {&maps.improper_equations, 12}}) {
    for (std::size_t e = 0; e < map->size(); e += static_cast<std::size_t>(order)) {
      const auto block = source.next(order);
      store.assemble_block(&(*map)[e], order, block.data());
    }
  }
  CompressedRows rows;
  hessian.convert_to_compressed_rows(rows);
  return rows;
}

}  // namespace kelbrix::testing
