#pragma once

// What the tests of the two reciprocal sums share: charges scattered over a
// box, and the check that a sum's gradient and Hessian-vector product are the
// derivatives of its own energy.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "model/molecular_system.h"
#include "parallel/thread_team.h"

namespace kelbrix::testing_kspace {

// Charges at scattered points of a box, some outside it (the sums are periodic).
inline MolecularSystem charges_in(const std::array<double, 3>& length, int count, bool neutral) {
  MolecularSystem s;
  s.atom_count = count;
  s.box_length = length;
  s.box_hi = length;
  s.wrapped_atoms = Table(count, atom_column::count);
  double total = 0.0;
  for (int a = 1; a <= count; ++a) {
    for (int k = 0; k < 3; ++k) {
      s.wrapped_atoms(a, atom_column::x + k) = length[k] * std::fmod(0.37 * a + 0.61 * k * k + 0.13 * a * k, 1.3);
    }
    const double q = (a % 2 == 0 ? -1.0 : 1.0) * (0.3 + 0.1 * (a % 5));
    s.wrapped_atoms(a, atom_column::charge) = q;
    total += q;
  }
  if (neutral) s.wrapped_atoms(count, atom_column::charge) -= total;
  if (count > 3) s.wrapped_atoms(3, atom_column::charge) = 0.0;  // an uncharged atom takes no part
  s.atoms = s.wrapped_atoms;
  return s;
}

inline void move(MolecularSystem& s, int a, int k, double step) { s.wrapped_atoms(a, atom_column::x + k) += step; }

template <class Sum>
double energy_at(const MolecularSystem& s, const RunSettings& settings) {
  Sum sum;
  sum.evaluate_at(s, settings);
  return sum.energy();
}

template <class Sum>
std::vector<double> gradient_at(const MolecularSystem& s, const RunSettings& settings) {
  Sum sum;
  sum.evaluate_at(s, settings);
  std::vector<double> g(3 * static_cast<std::size_t>(s.atom_count), 0.0);
  sum.add_gradient(g);
  return g;
}

// The gradient of Sum at s against central differences of its energy, each
// entry within gradient_tolerance(difference, largest gradient entry); its
// product with a fixed v against central differences of the gradient along
// v; and u.Hv = v.Hu.
template <class Sum, class GradientTolerance>
void expect_exact_derivatives(const MolecularSystem& s, const RunSettings& settings,
                              GradientTolerance&& gradient_tolerance) {
  Sum sum;
  sum.evaluate_at(s, settings);
  const std::vector<double> g = gradient_at<Sum>(s, settings);
  const int n = 3 * s.atom_count;
  const auto at = [](int i) { return static_cast<std::size_t>(i); };
  std::vector<double> v(at(n)), hv(at(n));
  for (int i = 0; i < n; ++i) v[at(i)] = std::sin(1.7 * i + 0.3);
  sum.product(v.data(), hv.data());
  const double h = 1e-5;
  double largest_g = 0.0;
  for (double x : g) largest_g = std::max(largest_g, std::fabs(x));
  ASSERT_GT(largest_g, 1.0);
  for (int i = 0; i < n; ++i) {
    MolecularSystem plus = s, minus = s;
    move(plus, i / 3 + 1, i % 3, h);
    move(minus, i / 3 + 1, i % 3, -h);
    const double fd = (energy_at<Sum>(plus, settings) - energy_at<Sum>(minus, settings)) / (2 * h);
    EXPECT_NEAR(g[at(i)], fd, gradient_tolerance(fd, largest_g)) << i;
  }
  // H v by central differences of the gradient along v.
  MolecularSystem plus = s, minus = s;
  for (int i = 0; i < n; ++i) {
    move(plus, i / 3 + 1, i % 3, h * v[at(i)]);
    move(minus, i / 3 + 1, i % 3, -h * v[at(i)]);
  }
  const std::vector<double> gp = gradient_at<Sum>(plus, settings), gm = gradient_at<Sum>(minus, settings);
  double largest = 0.0;
  for (double x : hv) largest = std::max(largest, std::fabs(x));
  ASSERT_GT(largest, 1.0);
  for (int i = 0; i < n; ++i) {
    const double fd = (gp[at(i)] - gm[at(i)]) / (2 * h);
    EXPECT_NEAR(hv[at(i)], fd, 1e-6 * largest) << i;
  }
  // The product is symmetric.
  std::vector<double> u(at(n)), hu(at(n));
  for (int i = 0; i < n; ++i) u[at(i)] = std::cos(0.9 * i * i + 0.1);
  sum.product(u.data(), hu.data());
  double uhv = 0.0, vhu = 0.0;
  for (int i = 0; i < n; ++i) {
    uhv += u[at(i)] * hv[at(i)];
    vhu += v[at(i)] * hu[at(i)];
  }
  EXPECT_NEAR(uhv, vhu, 1e-10 * largest * n);
}

// Energy, gradient and the product with a fixed v of Sum at s have the same
// bits on one thread and on `threads` (the passes must be big enough to be
// shared: `work` elements, above kMinimumSharedWork).
template <class Sum>
void expect_same_bits_on_threads(const MolecularSystem& s, const RunSettings& settings, int threads,
                                 std::int64_t work) {
  const auto n = 3 * static_cast<std::size_t>(s.atom_count);
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(0.3 * static_cast<double>(i));
  struct Results {
    double energy;
    std::vector<double> gradient, product;
  };
  auto run = [&](int count) {
    set_thread_count(count);
    Sum sum;
    sum.evaluate_at(s, settings);
    Results r{sum.energy(), std::vector<double>(n, 0.0), std::vector<double>(n)};
    sum.add_gradient(r.gradient);
    sum.product(v.data(), r.product.data());
    return r;
  };
  const Results one = run(1), many = run(threads);
  set_thread_count(configured_thread_count());
  ASSERT_GT(work, kMinimumSharedWork);
  EXPECT_EQ(one.energy, many.energy);
  EXPECT_EQ(one.gradient, many.gradient);
  EXPECT_EQ(one.product, many.product);
}

}  // namespace kelbrix::testing_kspace
