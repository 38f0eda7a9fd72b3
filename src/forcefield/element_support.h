#pragma once

#include <array>
#include <cassert>

#include "model/molecular_system.h"

namespace kelbrix {

// An element's Hessian block, order x order, stored by columns as the assembly expects.
template <int Order>
struct ElementBlock {
  static constexpr int order = Order;
  std::array<double, Order * Order> values{};

  // 0-based row r and column c.
  double& operator()(int r, int c) { return values[c * Order + r]; }
  double operator()(int r, int c) const { return values[c * Order + r]; }
  const double* data() const { return values.data(); }
};

// An id or type held as a double, truncated toward zero; values that no int can
// hold (NaN included) become 0, which names no row.
inline int truncate_to_index(double value) {
  if (!(value > -2147483648.0 && value < 2147483648.0)) return 0;
  return static_cast<int>(value);
}

// Atom id read from a term table column, checked against the atom table.
inline int atom_id(const Table& terms, int row, int column, int atom_count) {
  const int id = truncate_to_index(terms(row, column));
  assert(id >= 1 && id <= atom_count);
  (void)atom_count;
  return id;
}

}  // namespace kelbrix
