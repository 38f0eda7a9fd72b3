#include "neighbor/neighbor_list_builder.h"

#include <sstream>
#include <stdexcept>

#include "neighbor/exclusion_table.h"
#include "neighbor/pair_builders.h"

namespace kelbrix {

void remove_excluded_pairs(NeighborList& list, const ExclusionTable& exclusions) {
  std::size_t kept = 0;
  for (std::size_t p = 0; p < static_cast<std::size_t>(list.pair_count); ++p) {
    if (exclusions.excluded(list.pair_first[p], list.pair_second[p])) continue;
    list.pair_first[kept] = list.pair_first[p];
    list.pair_second[kept] = list.pair_second[p];
    list.shift_x[kept] = list.shift_x[p];
    list.shift_y[kept] = list.shift_y[p];
    list.shift_z[kept] = list.shift_z[p];
    ++kept;
  }
  list.pair_first.resize(kept);
  list.pair_second.resize(kept);
  list.shift_x.resize(kept);
  list.shift_y.resize(kept);
  list.shift_z.resize(kept);
  list.pair_count = static_cast<int>(kept);
}

void build_neighbor_list(MolecularSystem& system, const RunSettings& settings) {
  NeighborList& list = system.neighbor_list;
  const bool periodic = settings.periodic == 1;
  const Table& table = periodic ? system.wrapped_atoms : system.atoms;
  if (system.atom_count > table.rows()) {
    std::ostringstream message;
    message << "the atom table holds " << table.rows() << " rows for " << system.atom_count
            << " atoms";
    throw std::length_error(message.str());
  }
  const PositionArrays positions = gather_positions(table, system.atom_count);
  const double rc = settings.pair_cutoff;
  if (!periodic) {
    direct_pairs(positions, rc, list);
  } else if (settings.use_cell_list == 1 && cell_list_applies(system.box_length, rc)) {
    cell_list_pairs(positions, system.box_lo, system.box_length, rc, list);
  } else {
    // Also serves a box too short for three cells along some axis, where the
    // cell list would find pairs twice; the distances are the same.
    minimum_image_pairs(positions, system.box_length, rc, list);
  }
  if (system.bond_count > 0 && list.pair_count > 0) {
    const ExclusionTable exclusions(system.bonds, system.bond_count, system.atom_count);
    remove_excluded_pairs(list, exclusions);
  }
}

}  // namespace kelbrix
