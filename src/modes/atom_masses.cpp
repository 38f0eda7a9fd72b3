#include "modes/atom_masses.h"

#include <cmath>
#include <string>

#include "io/input_error.h"

namespace kelbrix {

namespace {

[[noreturn]] void refuse(const MolecularSystem& system, int atom, int type, const std::string& cause) {
  throw InputError(system.data_file_name + ": atom " + std::to_string(atom) + " has type " +
                   std::to_string(type) + ", " + cause + " (the mass-weighted Hessian needs every atom's mass)");
}

}  // namespace

std::vector<double> inverse_sqrt_masses(const MolecularSystem& system) {
  std::vector<double> scale(3 * static_cast<std::size_t>(system.atom_count));
  for (int a = 1; a <= system.atom_count; ++a) {
    const double type_value = system.atoms(a, atom_column::type);
    const int type = static_cast<int>(type_value);
    if (!(type_value >= 1.0) || type > system.masses.rows()) {
      refuse(system, a, type, "which has no row in the Masses section");
    }
    const double mass = system.masses(type, 1);
    if (mass == 0.0) refuse(system, a, type, "which has no mass: the Masses section is missing, leaves the type out or gives it 0");
    if (!(mass > 0.0) || !std::isfinite(mass)) refuse(system, a, type, "whose mass is not a positive number");
    for (int k = 1; k <= 3; ++k) scale[coordinate_index(a, k)] = 1.0 / std::sqrt(mass);
  }
  return scale;
}

}  // namespace kelbrix
