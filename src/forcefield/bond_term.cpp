#include "forcefield/bond_term.h"

namespace kelbrix {

namespace {

// Shared geometry: atom i placed against atom j, d = r_i - r_j.
Vec3 bond_separation(const MolecularSystem& system, const BondedPositions& positions, int b,
                     int& i, int& j) {
  i = atom_id(system.bonds, b, bond_column::i, system.atom_count);
  j = atom_id(system.bonds, b, bond_column::j, system.atom_count);
  const Vec3 rj = positions.at(j);
  const Vec3 ri = positions.placed_against(positions.at(i), rj);
  return ri - rj;
}

}  // namespace

void bond_element(const MolecularSystem& system, const BondedPositions& positions, int b,
                  BondElement& element) {
  const Vec3 d = bond_separation(system, positions, b, element.i, element.j);
  element.r = norm(d);
  element.e = -d / element.r;
  element.two_k = 2.0 * system.bonds(b, bond_column::K);
  element.delta = element.r - system.bonds(b, bond_column::r0);
  element.dE = element.delta * element.two_k;
  element.d2E = element.two_k;
}

void bond_energy(const MolecularSystem& system, const BondedPositions& positions, int b,
                 BondEnergyTerms& terms) {
  const Vec3 d = bond_separation(system, positions, b, terms.i, terms.j);
  terms.r = norm(d);
  terms.r0 = system.bonds(b, bond_column::r0);
  terms.two_k = 2.0 * system.bonds(b, bond_column::K);
}

}  // namespace kelbrix
