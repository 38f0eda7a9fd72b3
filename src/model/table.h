#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

namespace kelbrix {

// A two-dimensional table of doubles addressed as in the data model: rows and
// columns are numbered from 1, the row (atom or term) first.  Storage is row by row.
class Table {
 public:
  Table() = default;
  Table(int rows, int columns)
      : rows_(rows), columns_(columns),
        values_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 0.0) {}

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  bool empty() const { return rows_ == 0; }

  double& operator()(int row, int column) { return values_[index(row, column)]; }
  double operator()(int row, int column) const { return values_[index(row, column)]; }

  // Room for this many rows in all without moving the values.
  void reserve_rows(int rows) { values_.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns_)); }
  // Appends `count` rows of zeros.
  void add_rows(int count) {
    rows_ += count;
    values_.resize(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_), 0.0);
  }

  // Column 1 of a row; the row's columns follow contiguously.
  double* row_data(int row) { return &values_[index(row, 1)]; }
  const double* row_data(int row) const { return &values_[index(row, 1)]; }

 private:
  std::size_t index(int row, int column) const {
    assert(row >= 1 && row <= rows_ && column >= 1 && column <= columns_);
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column - 1);
  }

  int rows_ = 0;
  int columns_ = 0;
  std::vector<double> values_;
};

}  // namespace kelbrix
