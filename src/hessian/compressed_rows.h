#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelbrix {

// The Hessian as compressed rows of its upper triangle, the form the minimizer
// reads.  Storage is 0-based: row i (0 .. n-1) occupies positions
// csr_row_start[i] .. csr_row_start[i+1]-1; its first entry is the diagonal
// (always kept), then the entries (i, j), j > i, in increasing j, only those
// whose value is not zero (NaN counts as not zero).  Columns are 0-based.
// Each off-diagonal entry stands for (i, j) and (j, i).  csr_column and
// csr_value are sized with the number of stored values of the store, which
// bounds the kept entries; positions from csr_row_start[n] on hold nothing of
// meaning.
struct CompressedRows {
  int n = 0;
  std::vector<std::int64_t> csr_row_start;  // n + 1 entries
  std::vector<std::int32_t> csr_column;
  std::vector<double> csr_value;
};

// Writes the kept entries of a conversion into compressed rows.  The column
// and value arrays are sized once for `bound` entries (the stored count of the
// store, which bounds the kept ones), as the rows are laid out; positions from
// csr_row_start[n] on hold nothing of meaning.  Sizing them to the bound
// before every conversion and trimming them after would fill them with zeros
// each time.  Each entry is written without a branch on its value.
class CompressedRowsWriter {
 public:
  CompressedRowsWriter(CompressedRows& rows, std::size_t bound) : rows_(rows) {
    if (rows_.csr_column.size() != bound) rows_.csr_column.resize(bound);
    if (rows_.csr_value.size() != bound) rows_.csr_value.resize(bound);
    column_ = rows_.csr_column.data();
    value_ = rows_.csr_value.data();
  }
  std::int64_t size() const { return static_cast<std::int64_t>(kept_); }
  void keep(std::int32_t column, double value) {
    column_[kept_] = column;
    value_[kept_] = value;
    ++kept_;
  }
  // Drops 0 and -0.0, keeps NaN.  Writes into the next free place even when
  // it drops the entry; a later entry overwrites it (the bound leaves room:
  // an entry dropped is never the last of the store).
  void keep_nonzero(std::int32_t column, double value) {
    if (kept_ == rows_.csr_column.size()) {  // the store is full: no place to spare
      if (value != 0.0) keep(column, value);
      return;
    }
    column_[kept_] = column;
    value_[kept_] = value;
    kept_ += static_cast<std::size_t>(value != 0.0);
  }

 private:
  CompressedRows& rows_;
  std::int32_t* column_ = nullptr;
  double* value_ = nullptr;
  std::size_t kept_ = 0;
};

}  // namespace kelbrix
