#include "hessian/skyline_profile.h"

#include <algorithm>

namespace kelbrix {

void raise_heights(std::vector<std::int32_t>& column_height, const int* equations, int m) {
  int lowest = 1000000;
  for (int k = 0; k < m; ++k) {
    if (equations[k] >= 1 && equations[k] < lowest) lowest = equations[k];
  }
  for (int k = 0; k < m; ++k) {
    const int e = equations[k];
    if (e < 1) continue;
    auto& height = column_height[static_cast<std::size_t>(e - 1)];
    height = std::max(height, e - lowest);
  }
}

void compute_addresses(SkylineProfile& profile) {
  const std::size_t n = profile.column_height.size();
  profile.diagonal_position.resize(n + 1);
  std::int64_t next = 0;
  std::int32_t highest = 0;
  for (std::size_t j = 0; j < n; ++j) {
    profile.diagonal_position[j] = next;
    const std::int32_t height = std::max(profile.column_height[j], 0);
    next += static_cast<std::int64_t>(height) + 1;
    if (j >= 1) highest = std::max(highest, height);
  }
  profile.diagonal_position[n] = next;
  profile.stored_count = next;
  profile.max_height_plus_one = highest + 1;
}

}  // namespace kelbrix
