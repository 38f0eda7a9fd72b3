#include "forcefield/angle_term.h"
#include "forcefield/bond_term.h"
#include "forcefield/dihedral_term.h"
#include "forcefield/evaluation.h"
#include "forcefield/improper_term.h"
#include "forcefield/pair_term.h"

namespace kelbrix {

namespace {

// No derivative work: distance, cut-off test, coefficients, the two quotients.
double pair_energies(const MolecularSystem& system, const RunSettings& settings, double total) {
  const PairCoefficientTable coefficients(system, settings);
  const double rc = settings.pair_cutoff;
  PairGeometry geometry;
  for (int p = 0; p < system.neighbor_list.pair_count; ++p) {
    pair_geometry(system, p, geometry);
    if (!(geometry.r <= rc)) continue;  // NaN fails too
    const PairCoefficients c =
        coefficients(atom_type(system, geometry.i), atom_type(system, geometry.j));
    if (adds_nothing(c, geometry.r)) continue;
    const PairEnergyTerms terms(c, PairPowers(geometry.r));
    total += terms.repulsion;
    total -= terms.attraction;
  }
  return total;
}

}  // namespace

double evaluate_energy(const MolecularSystem& system, const RunSettings& settings) {
  double total = 0.0;
  if (settings.pair_enabled) total = pair_energies(system, settings, total);

  const BondedPositions positions(system, settings);
  BondEnergyTerms bond;
  for (int b = 1; b <= system.bond_count; ++b) {
    bond_energy(system, positions, b, bond);
    total += bond_energy_value(bond);
  }
  AngleGeometry angle;
  for (int a = 1; a <= system.angle_count; ++a) {
    angle_energy(system, positions, a, angle);
    total += angle_energy_value(angle);
  }
  // Dihedrals without a dihedral style contribute nothing, as in the full evaluation.
  if (settings.dihedral_style == DihedralStyle::harmonic) {
    for (int d = 1; d <= system.dihedral_count; ++d)
      total += dihedral_harmonic_energy(system, positions, d);
  } else if (settings.dihedral_style == DihedralStyle::multi_harmonic) {
    for (int d = 1; d <= system.dihedral_count; ++d)
      total += dihedral_multi_energy(system, positions, d);
  }
  for (int e = 1; e <= system.improper_count; ++e) total += improper_energy(system, positions, e);
  return total;
}

}  // namespace kelbrix
