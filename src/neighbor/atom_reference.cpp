#include "neighbor/atom_reference.h"

#include <sstream>
#include <stdexcept>

namespace kelbrix {

int atom_id_at(const Table& table, int row, int column, int atom_count, const char* table_name) {
  const double value = table(row, column);
  // Tested on the double so that NaN and huge values never reach the conversion.
  if (!(value >= 1.0 && value < static_cast<double>(atom_count) + 1.0)) {
    std::ostringstream message;
    message << table_name << " row " << row << " names atom " << value
            << ", outside the atom ids 1 .. " << atom_count;
    throw std::out_of_range(message.str());
  }
  return static_cast<int>(value);
}

}  // namespace kelbrix
