/*
 * Compares the pair_coeff entries gathered from the script with the atom types of the data file,
 * first by number and then, as far as type numbers were kept, pair by pair.
 */
#include "io/pair_coeff_check.h"

#include <cstdint>
#include <string>

#include "io/input_error.h"
#include "io/records.h"

namespace kelbrix {

void check_script_pair_coeffs(const MolecularSystem& system) {
  const std::string script(records::trim_right(system.script_name));
  // Held in 64 bits because n * (n + 1) leaves 32 bits once n passes 46340.
  const std::int64_t n = system.atom_type_count;
  const std::int64_t needed = n * (n + 1) / 2;
  if (system.pair_coeff_count != needed) {
    throw InputError(script, std::to_string(system.pair_coeff_count) + " pair_coeff lines, but the " +
                     std::to_string(n) + " atom types of the data file need " + std::to_string(needed) +
                     " (one per type pair)");
  }
  // k runs along the packed upper triangle: for three types, k = 3 is the pair (2,2).
  std::size_t k = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = i; j <= n; ++j, ++k) {
      if (k >= system.pair_coeff_types.size()) return;  // no type numbers kept
      const auto& types = system.pair_coeff_types[k];
      if ((types[0] == i && types[1] == j) || (types[0] == j && types[1] == i)) continue;
      const int line = k < system.pair_coeff_lines.size() ? system.pair_coeff_lines[k] : 0;
      throw InputError(InputPlace{script, line}, "pair_coeff for types " +
                       std::to_string(types[0]) + " " + std::to_string(types[1]) + " stands where the pair " +
                       std::to_string(i) + " " + std::to_string(j) + " is expected");
    }
  }
}

}  // namespace kelbrix
