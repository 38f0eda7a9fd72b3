#include "forcefield/dihedral_term.h"

#include <cassert>
#include <cmath>

namespace kelbrix {

namespace {

// The coefficient columns of row d; harmonic reads three of them, multi/harmonic five.
const double* dihedral_coefficients(const MolecularSystem& system, int d, DihedralStyle style) {
  assert(system.dihedrals.columns() >= dihedral_column::first_coefficient - 1 + dihedral_coefficient_count(style));
  (void)style;
  return system.dihedrals.row_data(d) + (dihedral_column::first_coefficient - 1);
}

double dihedral_phi(const MolecularSystem& system, const BondedPositions& positions, int d,
                    TorsionPositions& torsion) {
  torsion_positions(system.dihedrals, d, system.atom_count, positions, torsion);
  return torsion_angle(torsion);
}

// E = K (d cos(n phi) + 1).  The energy routine's order, (1 + cos(n phi) d) K,
// gives the same double (each product and sum only swaps its operands), so
// both evaluations use this one.
double harmonic_dihedral_energy(double K, double d, double cos_n_phi) { return K * (d * cos_n_phi + 1.0); }

}  // namespace

TorsionLaw dihedral_harmonic_law(const double* coefficients, double phi) {
  const double K = coefficients[0];
  const double d = coefficients[1];
  const double n = coefficients[2];
  const double cos_n_phi = std::cos(n * phi);
  const double sin_n_phi = std::sin(n * phi);
  const double dKn = d * K * n;
  TorsionLaw law;
  law.E = harmonic_dihedral_energy(K, d, cos_n_phi);
  law.dE = -dKn * sin_n_phi;
  law.d2E = -n * dKn * cos_n_phi;
  return law;
}

double dihedral_harmonic_energy_value(const double* coefficients, double phi) {
  const double K = coefficients[0];
  const double d = coefficients[1];
  const double n = coefficients[2];
  return harmonic_dihedral_energy(K, d, std::cos(n * phi));
}

// The two groupings round differently, and both are kept to the last bit: the
// full evaluation's energy is the iterate's energy (the log prints it, the
// engine measures the next trial against it), the energy-only one is a trial
// point's energy, which decides whether a step is taken and how the radius
// changes.  Changing either grouping changes the minimization's path.
double multi_harmonic_energy(const double* A, double c, EnergyGrouping grouping) {
  const double c2 = c * c;
  switch (grouping) {
    case EnergyGrouping::full_evaluation:
      return (A[4] * c2 + A[2]) * c2 + (A[3] * (c * c2) + (c * A[1] + A[0]));
    case EnergyGrouping::energy_only:
      break;
  }
  return c2 * (A[4] * c2 + c * A[3] + A[2]) + (A[1] * c + A[0]);
}

TorsionLaw dihedral_multi_law(const double* A, double phi) {
  const double c = std::cos(phi);
  const double s = std::sin(phi);
  const double c2 = c * c;
  const double s2 = s * s;
  TorsionLaw law;
  law.E = multi_harmonic_energy(A, c, EnergyGrouping::full_evaluation);
  law.dE = (-A[1] - 2.0 * c * A[2] - 3.0 * c2 * A[3]) * s - s * (c * c2) * 4.0 * A[4];
  law.d2E = (((-3.0 * A[3] - 4.0 * c * A[4]) * c + (-2.0 * A[2] + 12.0 * s2 * A[4])) * c +
             (-A[1] + 6.0 * s2 * A[3])) *
                c +
            2.0 * s2 * A[2];
  return law;
}

double dihedral_multi_energy_value(const double* A, double phi) {
  return multi_harmonic_energy(A, std::cos(phi), EnergyGrouping::energy_only);
}

void dihedral_harmonic_element(const MolecularSystem& system, const BondedPositions& positions,
                               int d, TorsionElement& element) {
  element.phi = dihedral_phi(system, positions, d, element.torsion);
  torsion_frame(element.torsion, element.frame);
  element.law = dihedral_harmonic_law(dihedral_coefficients(system, d, DihedralStyle::harmonic), element.phi);
}

void dihedral_multi_element(const MolecularSystem& system, const BondedPositions& positions, int d,
                            TorsionElement& element) {
  element.phi = dihedral_phi(system, positions, d, element.torsion);
  torsion_frame(element.torsion, element.frame);
  element.law = dihedral_multi_law(dihedral_coefficients(system, d, DihedralStyle::multi_harmonic), element.phi);
}

double dihedral_harmonic_energy(const MolecularSystem& system, const BondedPositions& positions,
                                int d) {
  TorsionPositions torsion;
  return dihedral_harmonic_energy_value(dihedral_coefficients(system, d, DihedralStyle::harmonic),
                                        dihedral_phi(system, positions, d, torsion));
}

double dihedral_multi_energy(const MolecularSystem& system, const BondedPositions& positions,
                             int d) {
  TorsionPositions torsion;
  return dihedral_multi_energy_value(dihedral_coefficients(system, d, DihedralStyle::multi_harmonic),
                                     dihedral_phi(system, positions, d, torsion));
}

}  // namespace kelbrix
