#include "forcefield/evaluation.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "forcefield/angle_term.h"
#include "forcefield/bond_term.h"
#include "forcefield/dihedral_term.h"
#include "forcefield/improper_term.h"
#include "forcefield/pair_term.h"

namespace kelbrix {

namespace {

// The total and one term's field receive the same values in the same order;
// `magnitude` sums their magnitudes, the scale of the total's rounding error.
struct EnergySums {
  double total = 0.0;
  double magnitude = 0.0;
  void add(double value, double& field) {
    total += value;
    field += value;
    magnitude += std::fabs(value);
  }
  void subtract(double value, double& field) {
    total -= value;
    field -= value;
    magnitude += std::fabs(value);
  }
};

template <int M>
void add_element_gradient(std::vector<double>& gradient, const int (&atoms)[M], const double* g) {
  for (int a = 0; a < M; ++a) {
    double* entry = &gradient[coordinate_index(atoms[a], 1)];
    entry[0] += g[3 * a];
    entry[1] += g[3 * a + 1];
    entry[2] += g[3 * a + 2];
  }
}

void require_map(const std::vector<int>& map, int elements, int per_element, const char* name) {
  if (map.size() < static_cast<std::size_t>(elements) * static_cast<std::size_t>(per_element)) {
    throw std::logic_error(std::string("equation-number map too short: ") + name);
  }
}

void require_maps(const MolecularSystem& system, const RunSettings& settings,
                  const EquationMaps& maps) {
  if (settings.pair_enabled) {
    require_map(maps.pair_equations, system.neighbor_list.pair_count, 6, "pair_equations");
  }
  require_map(maps.bond_equations, system.bond_count, 6, "bond_equations");
  require_map(maps.angle_equations, system.angle_count, 9, "angle_equations");
  require_map(maps.dihedral_equations, system.dihedral_count, 12, "dihedral_equations");
  require_map(maps.improper_equations, system.improper_count, 12, "improper_equations");
}

const int* element_equations(const std::vector<int>& map, int element, int per_element) {
  return map.data() + static_cast<std::size_t>(element - 1) * static_cast<std::size_t>(per_element);
}

void add_pairs(const MolecularSystem& system, const RunSettings& settings,
               const EquationMaps& maps, HessianStore& hessian, EnergySums& sums,
               EnergyBreakdown& breakdown, std::vector<double>& gradient) {
  const PairCoefficientTable coefficients(system, settings);
  const double rc = settings.pair_cutoff;
  PairGeometry geometry;
  PairElement element;
  ElementBlock<6> block;
  double g[6];
  for (int p = 0; p < system.neighbor_list.pair_count; ++p) {
    pair_geometry(system, p, geometry);
    if (!(geometry.r <= rc)) continue;  // NaN fails too
    const PairCoefficients c =
        coefficients(atom_type(system, geometry.i), atom_type(system, geometry.j));
    // Every entry of its block, energy and gradient would be +0 or -0, and
    // sums that start at +0 are unchanged by adding either.
    if (adds_nothing(c, geometry.r)) continue;
    const PairPowers powers(geometry.r);
    const PairEnergyTerms terms(c, powers);
    pair_derivatives(geometry, c, powers, element);
    stretch_block(element, block);
    hessian.assemble_block(element_equations(maps.pair_equations, p + 1, 6), 6, block.data());
    sums.add(terms.repulsion, breakdown.EPairs);
    sums.subtract(terms.attraction, breakdown.EPairs);
    stretch_gradient(element, g);
    add_element_gradient<2>(gradient, {element.i, element.j}, g);
  }
}

void add_bonds(const MolecularSystem& system, const BondedPositions& positions,
               const EquationMaps& maps, HessianStore& hessian, EnergySums& sums,
               EnergyBreakdown& breakdown, std::vector<double>& gradient) {
  BondElement element;
  ElementBlock<6> block;
  double g[6];
  for (int b = 1; b <= system.bond_count; ++b) {
    bond_element(system, positions, b, element);
    stretch_block(element, block);
    hessian.assemble_block(element_equations(maps.bond_equations, b, 6), 6, block.data());
    sums.add(bond_element_energy(element), breakdown.EBonds);
    stretch_gradient(element, g);
    add_element_gradient<2>(gradient, {element.i, element.j}, g);
  }
}

void add_angles(const MolecularSystem& system, const BondedPositions& positions,
                const EquationMaps& maps, HessianStore& hessian, EnergySums& sums,
                EnergyBreakdown& breakdown, std::vector<double>& gradient) {
  AngleElement element;
  ElementBlock<9> block;
  double g[9];
  for (int a = 1; a <= system.angle_count; ++a) {
    angle_element(system, positions, a, element);
    angle_block(element, block);
    hessian.assemble_block(element_equations(maps.angle_equations, a, 9), 9, block.data());
    sums.add(angle_energy_value(element), breakdown.EAngles);
    angle_gradient(element, g);
    add_element_gradient<3>(gradient, {element.i, element.k, element.j}, g);
  }
}

using TorsionRoutine = void (*)(const MolecularSystem&, const BondedPositions&, int,
                                TorsionElement&);

// Dihedrals and impropers: one routine per element, the same processing.
void add_torsions(const MolecularSystem& system, const BondedPositions& positions, int count,
                  TorsionRoutine routine, const std::vector<int>& map, HessianStore& hessian,
                  EnergySums& sums, double& field, std::vector<double>& gradient) {
  TorsionElement element;
  ElementBlock<12> block;
  double g[12];
  for (int e = 1; e <= count; ++e) {
    routine(system, positions, e, element);
    torsion_block(element.frame, element.law.dE, element.law.d2E, block);
    hessian.assemble_block(element_equations(map, e, 12), 12, block.data());
    sums.add(element.law.E, field);
    torsion_gradient(element.frame, element.law.dE, g);
    add_element_gradient<4>(gradient, element.torsion.atom, g);
  }
}

}  // namespace

double evaluate_energy_gradient_hessian(const MolecularSystem& system, const RunSettings& settings,
                                        const EquationMaps& maps, HessianStore& hessian,
                                        EnergyBreakdown& breakdown, std::vector<double>& gradient) {
  require_maps(system, settings, maps);
  gradient.assign(static_cast<std::size_t>(3) * static_cast<std::size_t>(system.atom_count), 0.0);
  hessian.zero_values();
  breakdown = EnergyBreakdown{};
  EnergySums sums;

  if (settings.pair_enabled) {
    add_pairs(system, settings, maps, hessian, sums, breakdown, gradient);
  }
  const BondedPositions positions(system, settings);
  if (system.bond_count > 0) {
    add_bonds(system, positions, maps, hessian, sums, breakdown, gradient);
  }
  if (system.angle_count > 0) {
    add_angles(system, positions, maps, hessian, sums, breakdown, gradient);
  }
  // Dihedrals without a dihedral style (rejected by the data file reader) have
  // no energy law and contribute nothing, here and in evaluate_energy alike.
  if (system.dihedral_count > 0 && settings.dihedral_style == DihedralStyle::harmonic) {
    add_torsions(system, positions, system.dihedral_count, dihedral_harmonic_element,
                 maps.dihedral_equations, hessian, sums, breakdown.EDihedr, gradient);
  } else if (system.dihedral_count > 0 && settings.dihedral_style == DihedralStyle::multi_harmonic) {
    add_torsions(system, positions, system.dihedral_count, dihedral_multi_element,
                 maps.dihedral_equations, hessian, sums, breakdown.EDihedr, gradient);
  }
  if (system.improper_count > 0) {
    add_torsions(system, positions, system.improper_count, improper_element,
                 maps.improper_equations, hessian, sums, breakdown.EImprop, gradient);
  }
  breakdown.magnitude = sums.magnitude;
  return sums.total;
}

}  // namespace kelbrix
