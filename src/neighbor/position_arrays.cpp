#include "neighbor/position_arrays.h"

#include "model/molecular_system.h"

namespace kelbrix {

PositionArrays gather_positions(const Table& atoms, int atom_count) {
  PositionArrays positions;
  const auto n = static_cast<std::size_t>(atom_count > 0 ? atom_count : 0);
  positions.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double* row = atoms.row_data(static_cast<int>(i) + 1);
    positions.x[i] = row[atom_column::x - 1];
    positions.y[i] = row[atom_column::y - 1];
    positions.z[i] = row[atom_column::z - 1];
  }
  return positions;
}

}  // namespace kelbrix
