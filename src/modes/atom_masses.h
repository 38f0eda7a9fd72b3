#pragma once

#include <vector>

#include "model/molecular_system.h"

namespace kelbrix {

// 1 / sqrt(mass) for every coordinate (CoordinateVector layout), the mass of
// each atom taken from the Masses section through its type.  Throws InputError
// naming the data file, the atom and its type when the type has no positive
// mass (no Masses section, a type it does not list, or a mass <= 0).
std::vector<double> inverse_sqrt_masses(const MolecularSystem& system);

}  // namespace kelbrix
