#include "distributed/kept_cut.h"

#include <algorithm>
#include <cmath>

#include "decomposition/local_system.h"
#include "decomposition/process_grid.h"
#include "neighbor/pair_search.h"

namespace kelbrix {

namespace {

constexpr int kX = atom_column::x - 1;

// How many atoms beyond half the skin a kept cut takes: each is then held
// by every process, a few rows beside the ghosts, for which the local
// tables have room.
std::size_t most_far_atoms(int atom_count) { return room_for_held_ghosts(atom_count); }

// Every column an atom's owner sends but its id, which the cut renumbers.
bool same_row(const double* whole_row, const double* local_row) {
  return std::equal(whole_row + kX, whole_row + atom_column::count, local_row + kX);
}

}  // namespace

// Below half the smallest periodic box length, so that a wrapped position
// that jumps a box length (an image change) moves more than half the skin.
double KeptCut::skin_of(const MolecularSystem& whole, const RunSettings& settings) {
  if (!settings.pair_enabled) return 0.0;
  double skin = kCutSkinFraction * settings.pair_cutoff;
  for (int axis = 0; axis < 3; ++axis) {
    if (periodic_along(settings, axis)) skin = std::min(skin, 0.49 * whole.box_length[static_cast<std::size_t>(axis)]);
  }
  return std::isfinite(skin) && skin > 0.0 ? skin : 0.0;
}

KeptCut::Finding KeptCut::find(const ProcessGroup& group, const MolecularSystem& whole, const RunSettings& settings,
                               const Shape& shape) {
  far_.clear();
  if (!cut_ || !(shape == shape_)) return Finding::cut_anew;
  const LocalSystem& local = cut_->local;
  // Far atoms are held by every process only where no copies are read.
  const bool far_allowed =
      settings.pair_enabled && pair_search_for(settings, whole.box_length) == PairSearch::cell_list;
  const std::size_t most_far = most_far_atoms(whole.atom_count);
  bool same = true;
  const double limit = 0.25 * skin_ * skin_;  // (skin / 2)^2
  for (std::size_t r = 0; r < local.owned; ++r) {
    const int row = static_cast<int>(r) + 1;
    const double* wrapped = whole.wrapped_atoms.row_data(local.id[r]);
    same = same && same_row(whole.atoms.row_data(local.id[r]), local.system.atoms.row_data(row)) &&
           same_row(wrapped, local.system.wrapped_atoms.row_data(row));
    const double* then = own_at_cut_.data() + 3 * r;
    const double dx = wrapped[kX] - then[0], dy = wrapped[kX + 1] - then[1], dz = wrapped[kX + 2] - then[2];
    const double moved = dx * dx + dy * dy + dz * dz;
    if (moved <= limit) continue;
    // Beyond (or not a number: cut anew, as always).  An own atom that left
    // its sub-box may have partners no process sends it.
    const std::array<double, 3> now{wrapped[kX], wrapped[kX + 1], wrapped[kX + 2]};
    if (!far_allowed || !std::isfinite(moved) || far_.size() >= most_far ||
        home_of(cut_->grid, now).rank != group.rank()) {
      return Finding::cut_anew;
    }
    far_.push_back(local.id[r]);
  }
  // The positions of the last renewal: as kept, whatever moved since the cut.
  if (same) return Finding::same_positions;
  return far_.empty() ? Finding::within_skin : Finding::few_beyond_skin;
}

bool KeptCut::hold_far_atoms(const ProcessGroup& group, const MolecularSystem& whole) {
  std::vector<double> mine;
  for (const std::int32_t id : far_) {
    mine.insert(mine.end(), {static_cast<double>(id), static_cast<double>(group.rank())});
  }
  const std::vector<double> all = group.gather_to_all(mine);
  // The same list on every process: all decide alike.
  if (all.size() / 2 > most_far_atoms(whole.atom_count)) return false;
  std::vector<HeldGhost> far;
  for (std::size_t k = 0; k + 2 <= all.size(); k += 2) {
    far.push_back({static_cast<std::int32_t>(all[k]), static_cast<int>(all[k + 1])});
  }
  hold_ghosts(cut_->local, whole, far);
  return true;
}

const DistributedSystem& KeptCut::at(const ProcessGroup& group, const MolecularSystem& whole,
                                     const RunSettings& settings) {
  const Shape shape{whole.atom_count, whole.bond_count, whole.box_lo, whole.box_length};
  // An atom that moved is seen by its owner in the kept cut: every atom has one.
  const Finding mine = find(group, whole, settings, shape);
  const auto agreed = static_cast<Finding>(static_cast<int>(group.max(static_cast<double>(mine))));
  if (agreed == Finding::same_positions) {
    ++kept_;
    return *cut_;
  }
  if (agreed == Finding::within_skin || (agreed == Finding::few_beyond_skin && hold_far_atoms(group, whole))) {
    renew_local_pairs(cut_->local, whole, settings, topology_->pair_rules);
    ++renewed_;
    return *cut_;
  }
  const std::size_t pairs_expected = cut_ ? cut_->local.pairs_searched : 0;
  cut_.reset();  // one cut at a time in memory
  if (!(shape == shape_) || !topology_) topology_ = cut_topology(whole, settings);
  skin_ = skin_of(whole, settings);
  cut_ = distribute(group, whole, settings, skin_, &*topology_, pairs_expected);
  shape_ = shape;
  const LocalSystem& local = cut_->local;
  own_at_cut_.resize(3 * local.owned);
  for (std::size_t r = 0; r < local.owned; ++r) {
    const double* wrapped = local.system.wrapped_atoms.row_data(static_cast<int>(r) + 1) + kX;
    std::copy_n(wrapped, 3, own_at_cut_.begin() + 3 * static_cast<std::ptrdiff_t>(r));
  }
  ++made_;
  return *cut_;
}

}  // namespace kelbrix
