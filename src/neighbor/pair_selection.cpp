#include "neighbor/pair_selection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "forcefield/pair_term.h"
#include "neighbor/coincidence_probe.h"

namespace kelbrix {

namespace {

// As many types as the pair term tabulates; beyond, every pair is listed.
constexpr int kLargestTypeCount = 64;

}  // namespace

PairSelection::PairSelection(const MolecularSystem& system, const RunSettings& settings,
                             ListedPairs listed) {
  const int n = system.atom_type_count;
  // Every type pair of an embedded-atom potential interacts.
  if (listed == ListedPairs::all || n < 1 || n > kLargestTypeCount || embedded_atom(settings)) return;
  const Table& types = system.wrapped_atoms;
  if (types.rows() < system.atom_count || types.columns() < atom_column::type) return;

  stride_ = static_cast<std::size_t>(n) + 1;
  interacts_.assign(stride_ * stride_, 0);
  std::vector<std::uint8_t> type_interacts(stride_, 0);
  bool all_interact = true;
  for (int ti = 1; ti <= n; ++ti) {
    for (int tj = 1; tj <= n; ++tj) {
      const bool interacts = !without_interaction(pair_coefficients(system, settings, ti, tj));
      interacts_[static_cast<std::size_t>(ti) * stride_ + static_cast<std::size_t>(tj)] = interacts;
      type_interacts[static_cast<std::size_t>(ti)] |= static_cast<std::uint8_t>(interacts);
      all_interact = all_interact && interacts;
    }
  }
  if (all_interact) {  // atoms of types outside 1..n are listed too: harmless
    interacts_.clear();
    stride_ = 0;
    return;
  }
  group_.resize(static_cast<std::size_t>(std::max(system.atom_count, 0)));
  for (std::size_t i = 0; i < group_.size(); ++i) {
    const int type = atom_type(system, static_cast<int>(i) + 1);
    const bool known = type >= 1 && type <= n;
    group_[i] = known && type_interacts[static_cast<std::size_t>(type)] != 0
                    ? static_cast<std::uint8_t>(type)
                    : 0;
  }
}

PairSelection PairSelection::first_atoms(const std::vector<std::uint8_t>& may_be_first) {
  PairSelection s;
  s.group_.resize(may_be_first.size());
  for (std::size_t i = 0; i < may_be_first.size(); ++i) s.group_[i] = may_be_first[i] != 0 ? 1 : 2;
  s.stride_ = 3;
  s.interacts_ = {0, 0, 0, 1, 1, 1, 0, 0, 0};  // row 1: a first atom that may be first
  s.checks_pairs_ = true;
  s.coincident_r2_ = -1.0;  // no separation passes for coincidence
  return s;
}

void PairSelection::prepare(const PositionArrays& p, bool periodic,
                            const std::array<double, 3>& box_lo,
                            const std::array<double, 3>& box_length,
                            CoincidenceWorkspace& workspace) {
  leave_out_silent_ = false;
  checks_pairs_ = false;
  coincident_r2_ = 0.0;
  if (group_.empty()) return;

  // The pair term forms r_i - L s - r_j, a search (r_i - r_j) - L s, so their
  // separations differ by a few rounding errors of the coordinates and the
  // box; pairs closer than the pair term's guard plus far more than those
  // are listed.
  double largest = 0.0;
  for (const auto* axis : {&p.x, &p.y, &p.z}) {
    for (const double v : *axis) {
      if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
    }
  }
  double scale = 4.0 * largest;
  if (periodic) scale += std::max({box_length[0], box_length[1], box_length[2]});
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const double separation = 2.0 * (kCoincidentSeparation + 16.0 * eps * scale);
  coincident_r2_ = 3.0 * separation * separation;

  std::vector<bool> present(stride_, false);
  for (std::size_t i = 0; i < group_.size(); ++i) present[group_[i]] = true;
  bool silent_group_pairs = false;  // between groups of interacting types
  for (std::size_t a = 1; a < stride_; ++a) {
    for (std::size_t b = 1; b < stride_; ++b) {
      if (present[a] && present[b] && interacts_[a * stride_ + b] == 0) silent_group_pairs = true;
    }
  }
  if (present[0]) {
    leave_out_silent_ =
        !atoms_may_coincide(p, 2.0 * separation, periodic, box_lo, box_length, workspace);
  }
  checks_pairs_ = silent_group_pairs || (present[0] && !leave_out_silent_);
}

}  // namespace kelbrix
