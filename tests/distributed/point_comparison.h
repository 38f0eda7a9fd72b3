#pragma once

// An evaluation point of a system cut among the processes against the whole
// system's evaluation and Hessian product on one, for the tests under mpirun.

#include <cmath>
#include <cstring>
#include <vector>

#include "distributed/distributed_point.h"
#include "distributed/evaluation_comparison.h"
#include "minimize/truncated_cg.h"

namespace kelbrix::testing {

// Two fixed vectors of n entries: a smooth one and one of mixed signs and sizes.
inline std::vector<std::vector<double>> probe_vectors(std::size_t n) {
  std::vector<double> smooth(n), rough(n);
  for (std::size_t k = 0; k < n; ++k) {
    smooth[k] = std::sin(0.37 * static_cast<double>(k) + 0.1);
    rough[k] = static_cast<double>(static_cast<int>((k * 7919) % 13) - 6) / 6.0 * (k % 5 == 0 ? 10.0 : 1.0);
  }
  return {smooth, rough};
}

// The same numbers on every process.
struct PointComparison {
  double energy = 0.0, reference = 0.0;
  double energy_deviation = 0.0;     // relative
  double breakdown_deviation = 0.0;  // of the reference's magnitude, the magnitude itself included
  double gradient_deviation = 0.0;   // of the largest reference entry
  double product_deviation[2] = {0.0, 0.0};  // of the largest entry of the reference product
  // The inner solves (solve_cases) against the whole Hessian's: the step's
  // deviation of its largest entry, and whether the exit and the iteration
  // count are the same.
  double step_deviation[2] = {0.0, 0.0};
  bool same_solve_end[2] = {false, false};
  int solve_iterations[2] = {0, 0};
  // v . H v of the first probe vector against the whole product's, of |v| |H v|.
  double quadratic_form_deviation = 0.0;
  bool identical_on_all = false;     // every result the same bits on every process
};

inline double relative(double value, double reference) {
  return reference != 0.0 ? std::abs(value - reference) / std::abs(reference) : std::abs(value);
}

// Whether this process's results have rank 0's bits.
inline bool same_bits_as_first(const ProcessGroup& group, std::vector<double> values) {
  const auto* bytes = reinterpret_cast<const std::byte*>(values.data());
  const std::vector<std::byte> first = group.broadcast(std::span(bytes, values.size() * sizeof(double)));
  const bool same = first.size() == values.size() * sizeof(double) &&
                    std::memcmp(first.data(), bytes, first.size()) == 0;
  return group.max(same ? 0.0 : 1.0) == 0.0;
}

// The results of `point` as one vector: energy, breakdown, gradient, products.
inline std::vector<double> point_results(const DistributedPoint& point, const std::vector<std::vector<double>>& y) {
  const EnergyBreakdown& b = point.breakdown();
  std::vector<double> all = {point.energy(), b.EBonds, b.EAngles, b.EDihedr, b.EImprop, b.EPairs, b.magnitude};
  all.insert(all.end(), point.gradient().begin(), point.gradient().end());
  for (const std::vector<double>& product : y) all.insert(all.end(), product.begin(), product.end());
  return all;
}

// Two inner solves from the point's gradient: within a small radius, with
// the absolute curvature test, and within a large one, with the relative
// test, for at most 8 iterations: a solve of as many iterations as unknowns
// carries the rounding of its sums to 1e-5 (the molecule's 26 for 27).
struct SolveCase {
  double delta;
  CurvatureTest curvature;
  int most_iterations;  // 0: as many as unknowns
};
inline constexpr SolveCase solve_cases[2] = {{1e-1, CurvatureTest::absolute, 0},
                                             {1e3, CurvatureTest::relative, 8}};
inline int iteration_limit(const SolveCase& c, std::size_t n) {
  return c.most_iterations > 0 ? c.most_iterations : static_cast<int>(n);
}

inline std::vector<double> solve_results(const CgResult& r, const std::vector<double>& s) {
  std::vector<double> all = {static_cast<double>(r.exit), static_cast<double>(r.iterations)};
  all.insert(all.end(), s.begin(), s.end());
  return all;
}

// Evaluates `whole` (wrapped positions) cut among the group with its Hessian,
// multiplies the probe vectors and solves the solve_cases; rank 0 makes the reference as the
// single-process minimizer does (its neighbor list is rebuilt).
inline PointComparison compare_point_with_whole(const ProcessGroup& group, MolecularSystem& whole,
                                                const RunSettings& settings) {
  DistributedPoint point;
  point.evaluate(group, whole, settings, PointNeed::energy_gradient_hessian);
  const std::size_t n = 3 * static_cast<std::size_t>(whole.atom_count);
  const std::vector<std::vector<double>> v = probe_vectors(n);
  std::vector<std::vector<double>> y(2, std::vector<double>(n));
  for (std::size_t k = 0; k < 2; ++k) point.multiply(v[k].data(), y[k].data());
  std::vector<CgResult> solved;
  std::vector<std::vector<double>> steps(2, std::vector<double>(n));
  std::vector<double> results = point_results(point, y);
  for (std::size_t k = 0; k < 2; ++k) {
    solved.push_back(point.truncated_cg(point.gradient(), solve_cases[k].delta, iteration_limit(solve_cases[k], n),
                                        steps[k], solve_cases[k].curvature));
    const std::vector<double> more = solve_results(solved[k], steps[k]);
    results.insert(results.end(), more.begin(), more.end());
  }
  const double form = point.quadratic_form(v[0].data());
  results.push_back(form);
  PointComparison c;
  c.energy = point.energy();
  c.identical_on_all = same_bits_as_first(group, results);
  double found[11] = {};
  if (group.reports()) {
    if (settings.pair_enabled) build_neighbor_list(whole, settings);
    HessianMatrix hessian(whole);
    hessian.set_up_bonded_pattern(whole);
    hessian.renew_pattern(whole, settings.pair_enabled);
    EnergyBreakdown breakdown;
    std::vector<double> gradient;
    found[0] = evaluate_energy_gradient_hessian(whole, settings, hessian, breakdown, gradient);
    found[1] = relative(c.energy, found[0]);
    found[2] = std::max(component_deviation(point.breakdown(), breakdown),
                        relative(point.breakdown().magnitude, breakdown.magnitude));
    found[3] = gradient_deviation(point.gradient(), gradient);
    std::vector<double> reference(n);
    for (std::size_t k = 0; k < 2; ++k) {
      hessian_product(SymmetricMatrixRef(hessian.rows()), v[k].data(), reference.data());
      found[4 + k] = gradient_deviation(y[k], reference);
    }
    CgWorkspace work(static_cast<int>(n));
    for (std::size_t k = 0; k < 2; ++k) {
      const CgResult r = truncated_cg(SymmetricMatrixRef(hessian.rows()), point.gradient(), solve_cases[k].delta,
                                      iteration_limit(solve_cases[k], n), work, reference, solve_cases[k].curvature);
      found[6 + k] = gradient_deviation(steps[k], reference);
      found[8 + k] = r.exit == solved[k].exit && r.iterations == solved[k].iterations ? 0.0 : 1.0;
    }
    hessian_product(SymmetricMatrixRef(hessian.rows()), v[0].data(), reference.data());
    const double whole_form = dot_product(static_cast<int>(n), v[0].data(), reference.data());
    const double scale = std::sqrt(dot_product(static_cast<int>(n), v[0].data(), v[0].data()) *
                                   dot_product(static_cast<int>(n), reference.data(), reference.data()));
    found[10] = std::abs(form - whole_form) / scale;
  }
  const std::vector<double> shared = group.ordered_sum(found);  // rank 0's numbers, on every process
  c.reference = shared[0];
  c.energy_deviation = shared[1];
  c.breakdown_deviation = shared[2];
  c.gradient_deviation = shared[3];
  c.product_deviation[0] = shared[4];
  c.product_deviation[1] = shared[5];
  c.quadratic_form_deviation = shared[10];
  for (std::size_t k = 0; k < 2; ++k) {
    c.solve_iterations[k] = solved[k].iterations;
    c.step_deviation[k] = shared[6 + k];
    c.same_solve_end[k] = shared[8 + k] == 0.0;
  }
  return c;
}

}  // namespace kelbrix::testing
