#include "distributed/kept_cut.h"

#include <algorithm>

namespace kelbrix {

namespace {

// Every column an atom's owner sends but its id, which the cut renumbers.
bool same_row(const double* whole_row, const double* local_row) {
  return std::equal(whole_row + atom_column::x - 1, whole_row + atom_column::count, local_row + atom_column::x - 1);
}

}  // namespace

bool KeptCut::same_own_positions(const MolecularSystem& whole) const {
  const LocalSystem& local = cut_->local;
  for (std::size_t r = 0; r < local.owned; ++r) {
    const int row = static_cast<int>(r) + 1;
    if (!same_row(whole.atoms.row_data(local.id[r]), local.system.atoms.row_data(row)) ||
        !same_row(whole.wrapped_atoms.row_data(local.id[r]), local.system.wrapped_atoms.row_data(row))) {
      return false;  // NaN too: cut anew
    }
  }
  return true;
}

const DistributedSystem& KeptCut::at(const ProcessGroup& group, const MolecularSystem& whole,
                                     const RunSettings& settings) {
  const Shape shape{whole.atom_count, whole.box_lo, whole.box_length};
  // An atom that moved is seen by its owner: every atom has one.
  const bool holds_here = cut_ && shape == shape_ && same_own_positions(whole);
  if (group.max(holds_here ? 0.0 : 1.0) == 0.0) {
    ++kept_;
    return *cut_;
  }
  cut_.reset();  // one cut at a time in memory
  cut_ = distribute(group, whole, settings);
  shape_ = shape;
  ++made_;
  return *cut_;
}

}  // namespace kelbrix
