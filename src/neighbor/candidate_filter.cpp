#include "neighbor/candidate_filter.h"

#include <cmath>

#include "neighbor/pair_arithmetic.h"

namespace kelbrix {

namespace {

// Calls test(k, a, b) for every candidate k in turn, a and b its atom indices.
template <typename Test>
void for_each_candidate(const CandidateSuperset& c, const std::vector<std::uint32_t>* order,
                        Test test) {
  const auto& first = c.first();
  const auto& second = c.second();
  auto visit = [&](std::size_t k) {
    test(k, static_cast<std::size_t>(first[k] - 1), static_cast<std::size_t>(second[k] - 1));
  };
  if (order != nullptr) {
    for (const auto k : *order) visit(k);
  } else {
    for (std::size_t k = 0; k < c.size(); ++k) visit(k);
  }
}

}  // namespace

void filter_candidates(PairSearch kind, const PositionArrays& p,
                       const std::array<double, 3>& box_length, double cutoff,
                       const CandidateSuperset& candidates, const std::vector<std::uint32_t>* order,
                       NeighborList& out) {
  out.clear();
  const double rc2 = cutoff * cutoff;
  const auto [lx, ly, lz] = box_length;
  const auto& first = candidates.first();
  const auto& second = candidates.second();
  switch (kind) {
    case PairSearch::direct:
      for_each_candidate(candidates, order, [&](std::size_t k, std::size_t i, std::size_t j) {
        if (rc2 >= squared_length(p.x[i] - p.x[j], p.y[i] - p.y[j], p.z[i] - p.z[j])) {
          out.append(first[k], second[k], 0, 0, 0);
        }
      });
      break;
    case PairSearch::minimum_image: {
      // As the minimum-image search: |d| <= 0.49 L has shift 0 without the
      // division, and d - L * (+-0) is d.
      const double near_x = 0.49 * lx;
      const double near_y = 0.49 * ly;
      const double near_z = 0.49 * lz;
      for_each_candidate(candidates, order, [&](std::size_t k, std::size_t i, std::size_t j) {
        const double dx = p.x[i] - p.x[j];
        const double dy = p.y[i] - p.y[j];
        const double dz = p.z[i] - p.z[j];
        const double sx = std::fabs(dx) <= near_x ? 0.0 : rounded_image_shift(dx, lx);
        const double sy = std::fabs(dy) <= near_y ? 0.0 : rounded_image_shift(dy, ly);
        const double sz = std::fabs(dz) <= near_z ? 0.0 : rounded_image_shift(dz, lz);
        if (rc2 >= squared_length(dx - lx * sx, dy - ly * sy, dz - lz * sz)) {
          out.append(first[k], second[k], shift_to_int(sx), shift_to_int(sy), shift_to_int(sz));
        }
      });
      break;
    }
    case PairSearch::cell_list:
      for_each_candidate(candidates, order, [&](std::size_t k, std::size_t a, std::size_t b) {
        const double dx = p.x[a] - p.x[b];
        const double dy = p.y[a] - p.y[b];
        const double dz = p.z[a] - p.z[b];
        const double sx = tie_to_zero_image_shift(dx, lx);
        const double sy = tie_to_zero_image_shift(dy, ly);
        const double sz = tie_to_zero_image_shift(dz, lz);
        if (rc2 >= squared_length(dx - lx * sx, dy - ly * sy, dz - lz * sz)) {
          out.append(first[k], second[k], shift_to_int(sx), shift_to_int(sy), shift_to_int(sz));
        }
      });
      break;
  }
}

}  // namespace kelbrix
