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

// A fixed pseudo-random pattern in [-1, 1], reproducible everywhere.
class TestPattern {
 public:
  double next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<double>((state_ >> 8) & 0xffffu) / 32767.5 - 1.0;
  }

 private:
  unsigned state_ = 12345u;
};

// The 12-6 pair term for atoms of one type (epsilon, sigma from a pair_coeff
// line) in an open box from -half_box to half_box in each direction.
inline void set_open_box_pairs(DriverCase& c, double epsilon, double sigma, double half_box, double cutoff) {
  c.system.atom_type_count = 1;
  c.system.pair_coeff_count = 1;
  c.system.pair_coeffs_by_pair = Table(1, 2);
  c.system.pair_coeffs_by_pair(1, 1) = epsilon;
  c.system.pair_coeffs_by_pair(1, 2) = sigma;
  c.system.box_lo = {-half_box, -half_box, -half_box};
  c.system.box_hi = {half_box, half_box, half_box};
  c.system.box_length = {2.0 * half_box, 2.0 * half_box, 2.0 * half_box};
  c.settings.pair_enabled = true;
  c.settings.pair_cutoff = cutoff;
  c.settings.periodic = false;
  c.settings.pair_coeffs_from_script = true;
  c.settings.use_cell_list = true;
}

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

// Three atoms nearly on a line, 0.85 apart, joined by two fene bonds (K = 30,
// R0 = 1.5, epsilon = sigma = 1); pair term off.  The compressed chain
// buckles: the first steps, as long as the gradient norm, stretch a bond past
// R0, where the energy is infinite.
inline DriverCase compressed_fene_chain() {
  DriverCase c;
  c.set_atoms({{0.0, 0.0, 0.0}, {0.85, 0.05, 0.0}, {1.7, 0.0, 0.0}});
  c.settings.bond_style = BondStyle::fene;
  c.system.bond_type_count = 1;
  c.system.bond_coeffs = Table(1, 4);
  const double coefficients[4] = {30.0, 1.5, 1.0, 1.0};
  for (int k = 0; k < 4; ++k) c.system.bond_coeffs(1, k + 1) = coefficients[k];
  c.system.bond_count = 2;
  c.system.bonds = Table(2, bond_column::count);
  for (int b = 1; b <= 2; ++b) {
    c.system.bonds(b, bond_column::i) = b;
    c.system.bonds(b, bond_column::j) = b + 1;
    c.system.bonds(b, bond_column::type) = 1;
  }
  c.set_limits(1e-12, 1e-6, 100, 100000);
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
  TestPattern pattern;
  for (std::size_t a = 0; a < p.size(); ++a) {
    for (double& v : p[a]) v = (a == 0 ? v : v * scale) + perturbation * pattern.next();
  }
  DriverCase c;
  c.set_atoms(p);
  set_open_box_pairs(c, epsilon, 1.0, 10.0, 5.0);
  // The inner solver's absolute curvature threshold turns steps into short
  // boundary steps once the gradient norm falls below about 1e-3 here, so a
  // much tighter tolerance would end on the radius test instead.
  c.set_limits(1e-12, 1e-4, 500, 1000000);
  return c;
}

// The bonded terms of a chain of atoms 1..n: harmonic bonds (K_bond, r0) and
// angles (K_angle, theta0 degrees), and multi-harmonic dihedrals with the
// coefficients A1..A5.
inline void set_chain_terms(DriverCase& c, double K_bond, double r0, double K_angle, double theta0,
                            const std::array<double, 5>& A) {
  const int n = c.system.atom_count;
  c.system.bond_count = n - 1;
  c.system.bonds = Table(n - 1, bond_column::count);
  for (int b = 1; b < n; ++b) {
    c.system.bonds(b, bond_column::i) = b;
    c.system.bonds(b, bond_column::j) = b + 1;
    c.system.bonds(b, bond_column::K) = K_bond;
    c.system.bonds(b, bond_column::r0) = r0;
  }
  c.system.angle_count = n - 2;
  c.system.angles = Table(n - 2, angle_column::count);
  for (int a = 1; a + 1 < n; ++a) {
    c.system.angles(a, angle_column::i) = a;
    c.system.angles(a, angle_column::j) = a + 1;
    c.system.angles(a, angle_column::k) = a + 2;
    c.system.angles(a, angle_column::K) = K_angle;
    c.system.angles(a, angle_column::theta0) = theta0;
  }
  c.settings.dihedral_style = DihedralStyle::multi_harmonic;
  c.system.dihedral_count = n - 3;
  c.system.dihedrals = Table(n - 3, dihedral_column::count);
  for (int d = 1; d + 2 < n; ++d) {
    for (int k = 0; k < 4; ++k) c.system.dihedrals(d, dihedral_column::first_atom + k) = d + k;
    for (int k = 0; k < 5; ++k) c.system.dihedrals(d, dihedral_column::first_coefficient + k) = A[k];
  }
}

// A flexible chain of eight united atoms, like octane: bonds, angles,
// three-fold multi-harmonic dihedrals and the 12-6 pair term between atoms
// three or more bonds apart, started from a planar zigzag with every
// coordinate moved by up to 0.1.
inline DriverCase flexible_chain() {
  TestPattern pattern;
  std::vector<std::array<double, 3>> p;
  for (int a = 0; a < 8; ++a) {
    p.push_back({1.27 * a + 0.1 * pattern.next(), 0.86 * (a % 2) + 0.1 * pattern.next(), 0.1 * pattern.next()});
  }
  DriverCase c;
  c.set_atoms(p);
  // 1.4 (1 + cos 3 phi) / 2 as a sum of powers of cos phi.
  set_chain_terms(c, 268.0, 1.529, 58.35, 112.7, {0.7, -2.1, 0.0, 2.8, 0.0});
  set_open_box_pairs(c, 0.1, 3.5, 20.0, 15.0);  // the cut-off beyond the chain's length
  c.set_limits(1e-12, 1e-9, 500, 100000000);
  return c;
}

// Four atoms in a chain at 1e-6 from their rest geometry (bonds 1.5, angles
// 109.47 degrees), with a dihedral whose only coefficient is the constant
// A1 = 1e8: its energy is 1e8 everywhere, so the total's last bit is worth
// 1.5e-8, while the energy changes by about 1e-10 near the minimum.  Energy
// differences there are pure rounding.  Pair term off.
inline DriverCase molecule_under_a_large_constant() {
  const double r0 = 1.5;
  const double theta0 = 109.47 * 0.017453292519943295;
  const std::array<double, 3> a1{r0, 0.0, 0.0}, a2{0.0, 0.0, 0.0};
  const std::array<double, 3> a3{r0 * std::cos(theta0), r0 * std::sin(theta0), 0.0};
  // Atom 4: at r0 from atom 3, at theta0 from the bond to atom 2, out of the plane.
  std::array<double, 3> a4;
  for (int k = 0; k < 3; ++k) {
    const double v = (a2[k] - a3[k]) / r0;
    const double w = k == 2 ? 1.0 : 0.0;
    a4[k] = a3[k] + r0 * (std::cos(theta0) * v + std::sin(theta0) * w);
  }
  std::vector<std::array<double, 3>> p{a1, a2, a3, a4};
  TestPattern pattern;
  for (auto& atom : p)
    for (double& v : atom) v += 1e-6 * pattern.next();
  DriverCase c;
  c.set_atoms(p);
  set_chain_terms(c, 100.0, r0, 50.0, 109.47, {1e8, 0.0, 0.0, 0.0, 0.0});
  c.set_limits(1e-12, 1e-10, 200, 100000000);
  return c;
}

struct DriverRun {
  std::string console;
  std::vector<double> interim_energies;
  std::vector<StopReason> stops;  // the reasons the stop hook was called with
  std::string console_at_stop;    // the console as the stop hook found it
};

// Runs the minimizer on `c`, keeping what it hands to the program's hooks.
inline DriverRun run_driver(DriverCase& c, MinimizerTimings* timings = nullptr,
                            OffloadedEvaluations* evaluations = nullptr, bool writes_files = true) {
  std::ostringstream out;
  DriverRun result;
  MinimizerHooks hooks;
  hooks.evaluations = evaluations;
  hooks.writes_files = writes_files;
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
