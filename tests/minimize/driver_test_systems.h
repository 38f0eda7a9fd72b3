#pragma once

// Small systems built in code for the minimizer driver tests, and a runner that
// captures the console and the interim reports.

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "hessian/hessian_matrix.h"
#include "minimize/minimizer_driver.h"
#include "model/molecular_system.h"

namespace kelbrix::testing {

struct DriverCase {
  MolecularSystem system;
  RunSettings settings;
  MinimizeLimits limits;
  MinimizeOptions options;
  MinimizeProgress progress;
  std::vector<double> start;

  void set_atoms(const std::vector<std::array<double, 3>>& positions, int type = 1) {
    const int n = static_cast<int>(positions.size());
    system.atom_count = n;
    system.atoms = Table(n, atom_column::count);
    system.atom_order.clear();
    start.clear();
    for (int a = 1; a <= n; ++a) {
      system.atoms(a, atom_column::id) = a;
      system.atoms(a, atom_column::molecule) = 1;
      system.atoms(a, atom_column::type) = type;
      for (int k = 0; k < 3; ++k) {
        system.atoms(a, atom_column::x + k) = positions[a - 1][k];
        start.push_back(positions[a - 1][k]);
      }
      system.atom_order.push_back(a);
    }
    system.wrapped_atoms = system.atoms;
  }
  void set_limits(double radius_min, double gtol, int niter_max, int cg_max) {
    limits.TR_RADIUS_MIN = radius_min;
    limits.GTOL = gtol;
    limits.Niter_max = niter_max;
    limits.Inner_CG_iter_max = cg_max;
  }
};

// Two atoms on the x axis joined by a harmonic bond (K, r0 = 1); pair term off.
inline DriverCase bonded_pair(double distance, double K = 1.0) {
  DriverCase c;
  c.set_atoms({{0.0, 0.0, 0.0}, {distance, 0.0, 0.0}});
  c.system.bond_count = 1;
  c.system.bonds = Table(1, 4);
  c.system.bonds(1, 1) = 1;
  c.system.bonds(1, 2) = 2;
  c.system.bonds(1, 3) = K;
  c.system.bonds(1, 4) = 1.0;
  c.set_limits(1e-14, 1e-10, 100, 10000);
  return c;
}

// Thirteen atoms of one type near the icosahedral minimum of the 12-6 pair
// potential (epsilon, sigma = 1), each moved by up to `perturbation` per axis;
// open box and a cut-off beyond the cluster's diameter.
inline DriverCase lennard_jones_cluster(double epsilon, double perturbation) {
  const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
  const double scale = 1.09 / std::sqrt(1.0 + phi * phi);  // centre-to-vertex distance 1.09
  std::vector<std::array<double, 3>> p{{0.0, 0.0, 0.0}};
  for (double s1 : {-1.0, 1.0}) {
    for (double s2 : {-1.0, 1.0}) {
      p.push_back({0.0, s1, s2 * phi});
      p.push_back({s1, s2 * phi, 0.0});
      p.push_back({s2 * phi, 0.0, s1});
    }
  }
  // A fixed pseudo-random pattern in [-1, 1], reproducible everywhere.
  unsigned state = 12345u;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 8) & 0xffffu) / 32767.5 - 1.0;
  };
  for (std::size_t a = 0; a < p.size(); ++a) {
    for (double& v : p[a]) v = (a == 0 ? v : v * scale) + perturbation * next();
  }
  DriverCase c;
  c.set_atoms(p);
  c.system.atom_type_count = 1;
  c.system.pair_coeff_count = 1;
  c.system.pair_coeffs_by_pair = Table(1, 2);
  c.system.pair_coeffs_by_pair(1, 1) = epsilon;
  c.system.pair_coeffs_by_pair(1, 2) = 1.0;
  c.system.pair_coeff_types = {{1, 1}};
  c.system.box_lo = {-10.0, -10.0, -10.0};
  c.system.box_hi = {10.0, 10.0, 10.0};
  c.system.box_length = {20.0, 20.0, 20.0};
  c.settings.pair_enabled = true;
  c.settings.pair_cutoff = 5.0;
  c.settings.periodic = false;
  c.settings.pair_coeffs_from_script = true;
  c.settings.use_cell_list = true;
  // The inner solver's absolute curvature threshold turns steps into short
  // boundary steps once the gradient norm falls below about 1e-3 here, so a
  // much tighter tolerance would end on the radius test instead.
  c.set_limits(1e-12, 1e-4, 500, 1000000);
  return c;
}

struct DriverRun {
  std::string console;
  std::vector<double> interim_energies;
  std::vector<StopReason> stops;  // the reasons the stop hook was called with
  std::string console_at_stop;    // the console as the stop hook found it
};

// Runs the minimizer on `c`, keeping what it hands to the program's hooks.
inline DriverRun run_driver(DriverCase& c, MinimizerTimings* timings = nullptr) {
  std::ostringstream out;
  DriverRun result;
  MinimizerHooks hooks;
  hooks.interim_report = [&result](double energy) { result.interim_energies.push_back(energy); };
  hooks.stopped = [&result, &out](StopReason reason) {
    result.stops.push_back(reason);
    result.console_at_stop = out.str();
  };
  HessianMatrix hessian(c.system);
  run_minimizer(c.system, c.settings, hessian, c.start, static_cast<int>(c.start.size()), c.limits,
                c.options, c.progress, out, hooks, timings);
  result.console = out.str();
  return result;
}

}  // namespace kelbrix::testing
