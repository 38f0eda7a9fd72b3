#include "minimize/fixed_mean_position.h"

#include <cstddef>

namespace kelbrix {

bool holds_mean_position(const RunSettings& settings) {
  return settings.kspace.style != KspaceStyle::none && settings.kspace.mesh_requested && settings.periodic;
}

void remove_mean_per_axis(std::vector<double>& g) {
  const std::size_t atoms = g.size() / 3;
  if (atoms == 0) return;
  for (std::size_t c = 0; c < 3; ++c) {
    double sum = 0.0;
    for (std::size_t a = 0; a < atoms; ++a) sum += g[3 * a + c];
    const double mean = sum / static_cast<double>(atoms);
    for (std::size_t a = 0; a < atoms; ++a) g[3 * a + c] -= mean;
  }
}

void MeanFreeMeshProduct::capture(ReciprocalSum& reciprocal, int n) {
  reciprocal_ = &reciprocal;
  std::vector<double> translation(static_cast<std::size_t>(n));
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t i = 0; i < translation.size(); ++i) translation[i] = i % 3 == c ? 1.0 : 0.0;
    w_[c].assign(translation.size(), 0.0);
    reciprocal_->product(translation.data(), w_[c].data());
  }
}

// Every member forms the three sums w_c . v over the whole of v, in index
// order, so the correction of its rows does not depend on the thread count.
void MeanFreeMeshProduct::add_product(ThreadTeam& team, int member, const double* v, double* y, IndexRange rows) {
  reciprocal_->add_product(team, member, v, y, rows);
  const std::size_t n = w_[0].size();
  const double atoms = static_cast<double>(n / 3);
  std::array<double, 3> shift{};
  for (std::size_t c = 0; c < 3; ++c) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += w_[c][i] * v[i];
    shift[c] = sum / atoms;
  }
  for (std::int64_t i = rows.first; i < rows.last; ++i) y[i] -= shift[static_cast<std::size_t>(i % 3)];
}

}  // namespace kelbrix
