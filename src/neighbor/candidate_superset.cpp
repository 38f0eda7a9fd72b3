#include "neighbor/candidate_superset.h"

#include <algorithm>
#include <cmath>

#include "neighbor/exclusion_table.h"
#include "neighbor/pair_builders.h"

namespace kelbrix {

namespace {

// Rounding in the distances, displacements and squares is a few ulps of the
// coordinates, box and radius; this relative margin dwarfs it.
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
  return std::fabs(d) > 0.5 * length ? d - length * std::round(d / length) : d;
}

}  // namespace

void CandidateSuperset::clear() {
  searched_ = PositionArrays{};
  allowance_ = -1.0;
  first_.clear();
  second_.clear();
  run_start_.clear();
}

void CandidateSuperset::search(const PositionArrays& p, PairSearch kind,
                               const std::array<double, 3>& box_length, double cutoff,
                               double skin, const Table& bonds, int bond_count) {
  clear();
  const double radius = cutoff + skin;
  periodic_ = kind != PairSearch::direct;
  box_length_ = box_length;
  NeighborList found;
  if (periodic_) {
    minimum_image_pairs(p, box_length, radius, found);
  } else {
    direct_pairs(p, radius, found);
  }
  const int atom_count = static_cast<int>(p.size());
  if (bond_count > 0 && found.pair_count > 0) {
    remove_excluded_pairs(found, ExclusionTable(bonds, bond_count, atom_count));
  }
  first_ = std::move(found.pair_first);
  second_ = std::move(found.pair_second);
  run_start_.assign(p.size() + 1, 0);
  for (const auto a : first_) ++run_start_[static_cast<std::size_t>(a)];
  for (std::size_t a = 0; a < p.size(); ++a) run_start_[a + 1] += run_start_[a];

  double scale = radius + largest_magnitude(p);
  if (periodic_) scale += std::max({box_length[0], box_length[1], box_length[2]});
  allowance_ = skin - kRoundingMargin * scale;
  searched_ = p;
}

bool CandidateSuperset::covers(const PositionArrays& p) const {
  const std::size_t n = p.size();
  if (n != searched_.size() || !(allowance_ > 0.0)) return false;
  double largest = 0.0;
  double runner_up = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    double dx = p.x[i] - searched_.x[i];
    double dy = p.y[i] - searched_.y[i];
    double dz = p.z[i] - searched_.z[i];
    if (periodic_) {
      dx = fold(dx, box_length_[0]);
      dy = fold(dy, box_length_[1]);
      dz = fold(dz, box_length_[2]);
    }
    const double moved = dx * dx + dy * dy + dz * dz;
    if (moved <= runner_up) continue;
    if (!(moved == moved)) return false;  // NaN
    if (moved > largest) {
      runner_up = largest;
      largest = moved;
    } else {
      runner_up = moved;
    }
  }
  return std::sqrt(largest) + std::sqrt(runner_up) <= allowance_;
}

}  // namespace kelbrix
