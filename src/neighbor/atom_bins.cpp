#include "neighbor/atom_bins.h"

#include <algorithm>
#include <cmath>

namespace kelbrix {

void AtomBins::sort_atoms() {
  const std::int64_t cell_count = cells[0] * cells[1] * cells[2];
  start.assign(static_cast<std::size_t>(cell_count) + 1, 0);
  std::size_t binned = 0;
  for (const auto& c : cell_of) {
    if (c[0] < 0) continue;
    ++start[static_cast<std::size_t>(cell_number(c[0], c[1], c[2])) + 1];
    ++binned;
  }
  for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  members.resize(binned);
  std::vector<std::int64_t> next(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < cell_of.size(); ++i) {
    const auto& c = cell_of[i];
    if (c[0] < 0) continue;
    auto& slot = next[static_cast<std::size_t>(cell_number(c[0], c[1], c[2]))];
    members[static_cast<std::size_t>(slot++)] = static_cast<std::int32_t>(i);
  }
}

int AtomBins::adjacent(int axis, std::int32_t c, std::array<std::int32_t, 3>& out) const {
  const auto n = static_cast<std::int32_t>(cells[static_cast<std::size_t>(axis)]);
  if (periodic[static_cast<std::size_t>(axis)]) {
    if (n < 3) {
      for (std::int32_t k = 0; k < n; ++k) out[static_cast<std::size_t>(k)] = k;
      return n;
    }
    out = {c == 0 ? n - 1 : c - 1, c, c == n - 1 ? 0 : c + 1};
    return 3;
  }
  int count = 0;
  for (std::int32_t k = c - 1; k <= c + 1; ++k) {
    if (k >= 0 && k < n) out[static_cast<std::size_t>(count++)] = k;
  }
  return count;
}

std::array<std::int64_t, 3> bin_counts(const std::array<double, 3>& extent, double& edge,
                                      std::size_t atoms, bool periodic) {
  const double cap = std::max(64.0, 2.0 * static_cast<double>(atoms));
  for (;;) {
    std::array<double, 3> n{};
    for (std::size_t d = 0; d < 3; ++d) {
      const double q = std::floor(extent[d] / edge);
      n[d] = std::max(1.0, periodic ? q : q + 1.0);
    }
    if (n[0] * n[1] * n[2] <= cap) {
      return {static_cast<std::int64_t>(n[0]), static_cast<std::int64_t>(n[1]),
              static_cast<std::int64_t>(n[2])};
    }
    edge *= 2.0;
  }
}

std::int32_t clamp_bin(double u, std::int64_t cells) {
  if (!(u >= 0.0)) return 0;
  if (u >= static_cast<double>(cells - 1)) return static_cast<std::int32_t>(cells - 1);
  return static_cast<std::int32_t>(u);
}

}  // namespace kelbrix
