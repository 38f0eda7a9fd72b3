#include "decomposition/bonded_ownership.h"

#include <algorithm>
#include <utility>

#include "forcefield/angle_term.h"
#include "forcefield/torsion_geometry.h"

namespace kelbrix {

namespace {

void append_rows(const Table& table, int count, ElementKind kind, int size, int first_column,
                 std::vector<BondedElement>& out) {
  for (int row = 1; row <= std::min(count, table.rows()); ++row) {
    BondedElement e{kind, row, size, {}};
    for (int a = 0; a < size; ++a) e.atom[static_cast<std::size_t>(a)] = truncate_to_index(table(row, first_column + a));
    out.push_back(e);
  }
}

}  // namespace

std::vector<BondedElement> bonded_elements(const MolecularSystem& system) {
  std::vector<BondedElement> elements;
  append_rows(system.bonds, system.bond_count, ElementKind::bond, 2, bond_column::i, elements);
  append_rows(system.angles, system.angle_count, ElementKind::angle, 3, angle_column::i, elements);
  append_rows(system.dihedrals, system.dihedral_count, ElementKind::dihedral, 4, dihedral_column::first_atom, elements);
  append_rows(system.impropers, system.improper_count, ElementKind::improper, 4, improper_column::first_atom, elements);
  return elements;
}

std::array<Vec3, 4> placed_atoms(const MolecularSystem& system, const BondedPositions& positions,
                                 const BondedElement& e) {
  std::array<Vec3, 4> r{};
  switch (e.kind) {
    case ElementKind::bond:
      r[1] = positions.at(e.atom[1]);
      r[0] = positions.placed_against(positions.at(e.atom[0]), r[1]);
      break;
    case ElementKind::angle: {
      int i = 0, j = 0, k = 0;
      angle_positions(system, positions, e.row, i, j, k, r[0], r[1], r[2]);
      break;
    }
    case ElementKind::dihedral:
    case ElementKind::improper: {
      TorsionPositions t;
      torsion_positions(e.kind == ElementKind::dihedral ? system.dihedrals : system.impropers, e.row,
                        system.atom_count, positions, t);
      std::copy(t.r, t.r + 4, r.begin());
      break;
    }
  }
  return r;
}

std::vector<double> partner_reach(const MolecularSystem& system, const RunSettings& settings,
                                  const std::vector<BondedElement>& elements) {
  const BondedPositions positions(system, settings);
  std::vector<double> reach(static_cast<std::size_t>(std::max(system.atom_count, 0)), 0.0);
  for (const BondedElement& e : elements) {
    const auto r = placed_atoms(system, positions, e);
    const int anchor_at = anchor_slot(e.kind);
    const Vec3& from = r[static_cast<std::size_t>(anchor_at)];
    for (int a = 0; a < e.size; ++a) {
      if (a == anchor_at) continue;
      double& atom_reach = reach[static_cast<std::size_t>(e.atom[static_cast<std::size_t>(a)] - 1)];
      atom_reach = std::max(atom_reach, norm(r[static_cast<std::size_t>(a)] - from));
    }
  }
  return reach;
}

std::vector<double> ghost_radii(const std::vector<std::int32_t>& owned_ids, const std::vector<double>& reach,
                                double pair_radius) {
  std::vector<double> radius(owned_ids.size(), pair_radius);
  if (reach.empty()) return radius;
  for (std::size_t i = 0; i < owned_ids.size(); ++i) {
    const double r = reach[static_cast<std::size_t>(owned_ids[i] - 1)];
    if (r > pair_radius) radius[i] = r;
  }
  return radius;
}

}  // namespace kelbrix
