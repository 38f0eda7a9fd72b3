#pragma once

#include "forcefield/bonded_positions.h"
#include "forcefield/stretch_element.h"

namespace kelbrix {

// Harmonic bond E = K (r - r0)^2 of one row of `bonds`.
struct BondElement : StretchElement {
  double delta = 0.0;  // r - r0
  double two_k = 0.0;  // E'' = 2K
};

// What the energy-only evaluation needs of a bond.
struct BondEnergyTerms {
  int i = 0;
  int j = 0;
  double r = 0.0;
  double r0 = 0.0;
  double two_k = 0.0;
};

// Length, derivatives and unit vector of bond b (1-based); atom j is the reference.
void bond_element(const MolecularSystem& system, const BondedPositions& positions, int b,
                  BondElement& element);

void bond_energy(const MolecularSystem& system, const BondedPositions& positions, int b,
                 BondEnergyTerms& terms);

// E = K (r - r0)^2 as delta x (delta / 2) x 2K, in that order.  The energy-only
// order, (r - r0) x (0.5 (r - r0)) x 2K, gives the same double (halving is
// exact), so both evaluations use this one.
inline double bond_energy_value(double delta, double two_k) { return delta * (delta / 2.0) * two_k; }

inline double bond_element_energy(const BondElement& element) {
  return bond_energy_value(element.delta, element.two_k);
}

inline double bond_energy_value(const BondEnergyTerms& terms) {
  return bond_energy_value(terms.r - terms.r0, terms.two_k);
}

}  // namespace kelbrix
