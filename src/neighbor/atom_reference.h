#pragma once

#include <string>

#include "model/table.h"

namespace kelbrix {

// The atom id held (as a double) at (row, column) of a term table, truncated
// toward zero.  Throws std::out_of_range, naming the table, row and value, when
// the id lies outside 1 .. atom_count: such an id would address memory outside
// the per-atom tables.
int atom_id_at(const Table& table, int row, int column, int atom_count, const char* table_name);

}  // namespace kelbrix
