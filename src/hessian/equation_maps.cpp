#include "hessian/equation_maps.h"

#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <stdexcept>

#include "neighbor/atom_reference.h"

namespace kelbrix {

namespace {

void require_table(const Table& table, int rows, int columns, const char* name) {
  if (rows > 0 && (table.rows() < rows || table.columns() < columns)) {
    std::ostringstream message;
    message << name << " table holds " << table.rows() << " rows of " << table.columns()
            << " columns; " << rows << " rows of " << columns << " are needed";
    throw std::length_error(message.str());
  }
}

void write_atom(std::vector<int>& map, std::size_t& next, int atom) {
  for (int k = 1; k <= 3; ++k) map[next++] = 3 * (atom - 1) + k;
}

// One map: for each row, the atoms in `columns` order.
void fill_map(const Table& table, int count, std::initializer_list<int> columns, int atom_count,
              const char* name, std::vector<int>& map) {
  int widest = 0;
  for (const int c : columns) widest = std::max(widest, c);
  require_table(table, count, widest, name);
  map.resize(3 * columns.size() * static_cast<std::size_t>(count > 0 ? count : 0));
  std::size_t next = 0;
  for (int row = 1; row <= count; ++row) {
    for (const int c : columns) write_atom(map, next, atom_id_at(table, row, c, atom_count, name));
  }
}

}  // namespace

void fill_bonded_maps(const MolecularSystem& system, EquationMaps& maps) {
  const int atoms = system.atom_count;
  fill_map(system.bonds, system.bond_count, {1, 2}, atoms, "bonds", maps.bond_equations);
  fill_map(system.angles, system.angle_count, {1, 3, 2}, atoms, "angles", maps.angle_equations);
  fill_map(system.dihedrals, system.dihedral_count, {1, 2, 3, 4}, atoms, "dihedrals",
           maps.dihedral_equations);
  fill_map(system.impropers, system.improper_count, {1, 2, 3, 4}, atoms, "impropers",
           maps.improper_equations);
}

void fill_pair_map(const MolecularSystem& system, EquationMaps& maps) {
  const NeighborList& list = system.neighbor_list;
  const auto count = static_cast<std::size_t>(list.pair_count > 0 ? list.pair_count : 0);
  if (list.pair_first.size() < count || list.pair_second.size() < count) {
    throw std::length_error("neighbor list holds fewer pairs than its pair count");
  }
  maps.pair_equations.resize(6 * count);
  std::size_t next = 0;
  for (std::size_t p = 0; p < count; ++p) {
    for (const int atom : {list.pair_first[p], list.pair_second[p]}) {
      if (atom < 1 || atom > system.atom_count) {
        std::ostringstream message;
        message << "neighbor pair " << p + 1 << " names atom " << atom
                << ", outside the atom ids 1 .. " << system.atom_count;
        throw std::out_of_range(message.str());
      }
      write_atom(maps.pair_equations, next, atom);
    }
  }
}

}  // namespace kelbrix
