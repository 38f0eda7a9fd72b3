#include "forcefield/pair_term.h"

namespace kelbrix {

namespace {

PairCoefficients from_epsilon_sigma(double epsilon, double sigma) {
  const double s2 = sigma * sigma;
  const double s6 = s2 * s2 * s2;
  const double s12 = s6 * s6;
  return {4.0 * epsilon * s12, 4.0 * epsilon * s6};
}

bool known_type(int type, int n) { return type >= 1 && type <= n; }

// Above this many types the per-evaluation table would outgrow its use.
constexpr int largest_tabulated_type_count = 64;

}  // namespace

PairCoefficients pair_coefficients(const MolecularSystem& system, const RunSettings& settings,
                                   int ti, int tj) {
  const int n = system.atom_type_count;
  if (!known_type(ti, n) || !known_type(tj, n)) return {};
  if (!settings.pair_coeffs_from_script) {
    const Table& by_type = system.pair_coeffs_by_type;
    if (ti > by_type.rows() || tj > by_type.rows()) return {};
    const double epsilon =
        std::sqrt(by_type(ti, pair_coeff_column::epsilon) * by_type(tj, pair_coeff_column::epsilon));
    const double sigma = by_type(ti, pair_coeff_column::sigma) + by_type(tj, pair_coeff_column::sigma);
    return from_epsilon_sigma(epsilon, sigma);
  }
  const int a = ti < tj ? ti : tj;
  const int b = ti < tj ? tj : ti;
  const int row = packed_pair_row(n, a, b);
  const Table& by_pair = system.pair_coeffs_by_pair;
  if (row > by_pair.rows()) return {};
  return from_epsilon_sigma(by_pair(row, pair_coeff_column::epsilon), by_pair(row, pair_coeff_column::sigma));
}

PairCoefficientTable::PairCoefficientTable(const MolecularSystem& system,
                                           const RunSettings& settings)
    : system_(&system), settings_(&settings) {
  const int n = system.atom_type_count;
  n_ = (n >= 1 && n <= largest_tabulated_type_count) ? n : 0;
  table_.resize(static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_));
  for (int ti = 1; ti <= n_; ++ti)
    for (int tj = 1; tj <= n_; ++tj)
      table_[static_cast<std::size_t>(ti - 1) * static_cast<std::size_t>(n_) +
             static_cast<std::size_t>(tj - 1)] = pair_coefficients(system, settings, ti, tj);
}

}  // namespace kelbrix
