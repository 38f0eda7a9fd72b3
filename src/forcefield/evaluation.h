#pragma once

#include <vector>

#include "hessian/hessian_store.h"
#include "model/molecular_system.h"

namespace kelbrix {

// Full evaluation at the positions of the atom tables: returns the potential
// energy, writes the EnergyBreakdown (its magnitude sum included), the
// gradient (3N entries, resized when needed) and the element blocks into
// `hessian` (whose values it zeroes first).
double evaluate_energy_gradient_hessian(const MolecularSystem& system, const RunSettings& settings,
                                        const EquationMaps& maps, HessianStore& hessian,
                                        EnergyBreakdown& breakdown, std::vector<double>& gradient);

// Energy alone, same elements and order; touches nothing else.
double evaluate_energy(const MolecularSystem& system, const RunSettings& settings);

}  // namespace kelbrix
