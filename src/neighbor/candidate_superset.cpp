/*
 * Finds atom pairs at a radius wider than the cut-off so that one list can serve while atoms move
 * a little. A search stores the pairs less the excluded ones, a copy of the positions and an
 * allowance, which is the skin less a rounding margin. A later query measures how far atoms have
 * moved from that copy and accepts the list while the moves fit the allowance. Clearing makes the
 * allowance negative, so queries are refused until a search succeeds.
 */
#include "neighbor/candidate_superset.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "neighbor/exclusion_table.h"

namespace kelbrix {

namespace {

// Rounding in the distances, displacements, folds and squares is a few ulps of
// the coordinates, box and radius; this relative margin dwarfs it.
constexpr double kRoundingMargin = 1e-9;

double largest_magnitude(const PositionArrays& p) {
  double largest = 0.0;
  for (const auto* axis : {&p.x, &p.y, &p.z}) {
    for (const double v : *axis) largest = std::max(largest, std::fabs(v));
  }
  return largest;  // NaN coordinates are skipped by max; covers() fails on them
}

// Minimum image of a displacement along one axis.
double fold(double d, double length) {
  // An atom wrapped across the box has barely moved: with length 10, a displacement of 9 becomes
  // -1.
  return std::fabs(d) > 0.5 * length ? d - length * std::round(d / length) : d;
}

// Drops, keeping the order, the pairs whose second atom is in the exclusion row of the first.
void remove_excluded(SlotPairs& pairs, const LaterExclusions& exclusions) {
  if (exclusions.none()) return;
  const std::size_t slots = pairs.atom.size();
  std::int64_t kept = 0;
  std::int64_t begin = 0;
  for (std::size_t s = 0; s < slots; ++s) {
    const std::int64_t end = pairs.start[s + 1];
    const int a = pairs.atom[s] + 1;
    for (std::int64_t k = begin; k < end; ++k) {
      // Partners are slots, so the atom index needs a second lookup. Writing in place works
      // because kept never passes k.
      const std::int32_t b = pairs.partner[static_cast<std::size_t>(k)];
      if (exclusions.excluded(a, pairs.atom[static_cast<std::size_t>(b)] + 1)) continue;
      pairs.partner[static_cast<std::size_t>(kept++)] = b;
    }
    // The old end is saved before start[s + 1] is overwritten: starts 0, 3, 5 with one pair
    // dropped from the first row become 0, 2, 4.
    begin = end;
    pairs.start[s + 1] = kept;
  }
  pairs.partner.resize(static_cast<std::size_t>(kept));
}

}  // namespace

void CandidateSuperset::clear() {
  searched_ = PositionArrays{};
  allowance_ = -1.0;
  pairs_ = SlotPairs{};
}

bool CandidateSuperset::search(const PositionArrays& p, bool periodic,
                               const std::array<double, 3>& box_length, double cutoff, double skin,
                               const Table& bonds, int bond_count,
                               const PairSelection& selection) {
  // Clearing first leaves the object refusing queries if a bad bond makes the exclusion table
  // throw.
  clear();
  const double radius = cutoff + skin;
  periodic_ = periodic;
  box_length_ = box_length;
  if (!pairs_within(p, periodic, box_length, radius, pairs_, selection)) {
    clear();
    return false;
  }
  if (bond_count > 0 && pairs_.size() > 0) {
    const ExclusionTable table(bonds, bond_count, static_cast<int>(p.size()));
    remove_excluded(pairs_, LaterExclusions(table, [&](std::size_t i) { return selection.searched(i); }));
  }
  double scale = radius + largest_magnitude(p);
  if (periodic) scale += std::max({box_length[0], box_length[1], box_length[2]});
  allowance_ = skin - kRoundingMargin * scale;
  searched_ = p;
  return true;
}

bool CandidateSuperset::covers(const PositionArrays& p) const {
  if (!(allowance_ > 0.0)) return false;
  // Two atoms approach by at most the sum of their moves: with an allowance of 2, moves of 1.2 and
  // 0.7 pass, 1.2 and 0.9 do not. A NaN sum compares false.
  return largest_moves(p, searched_, periodic_, box_length_) <= allowance_;
}

double CandidateSuperset::largest_moves(const PositionArrays& p, const PositionArrays& q,
                                        bool periodic, const std::array<double, 3>& box_length) {
  const std::size_t n = p.size();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if (n != q.size()) return kNaN;
  double largest = 0.0;
  double runner_up = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    double dx = p.x[i] - q.x[i];
    double dy = p.y[i] - q.y[i];
    double dz = p.z[i] - q.z[i];
    if (periodic) {
      dx = fold(dx, box_length[0]);
      dy = fold(dy, box_length[1]);
      dz = fold(dz, box_length[2]);
    }
    const double moved = dx * dx + dy * dy + dz * dz;
    // NaN fails this comparison and so reaches the check below.
    if (moved <= runner_up) continue;
    if (!(moved == moved)) return kNaN;
    if (moved > largest) {
      runner_up = largest;
      largest = moved;
    } else {
      runner_up = moved;
    }
  }
  return std::sqrt(largest) + std::sqrt(runner_up);
}

}  // namespace kelbrix
