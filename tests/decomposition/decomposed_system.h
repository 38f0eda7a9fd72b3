#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <cstdint>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include "decomposition/bonded_ownership.h"
#include "decomposition/ghost_copies.h"
#include "decomposition/local_atoms.h"
#include "decomposition/process_grid.h"
#include "model/molecular_system.h"

namespace kelbrix::testing {

using Shift = std::array<std::int32_t, 3>;

inline std::array<bool, 3> periodic_axes(const RunSettings& settings) {
  return {periodic_along(settings, 0), periodic_along(settings, 1), periodic_along(settings, 2)};
}

// The position the pair term reads.
inline std::array<double, 3> position_of(const MolecularSystem& system, int id) {
  const double* row = system.wrapped_atoms.row_data(id);
  return {row[atom_column::x - 1], row[atom_column::y - 1], row[atom_column::z - 1]};
}

// The pair term's positions: wrapped into [lo, lo + L) along the periodic axes.
inline void wrap_periodic_axes(MolecularSystem& system, const std::array<bool, 3>& periodic) {
  for (int id = 1; id <= system.atom_count; ++id) {
    for (int k = 0; k < 3; ++k) {
      const auto a = static_cast<std::size_t>(k);
      const double x = system.atoms(id, atom_column::x + k);
      const double L = system.box_length[a];
      system.wrapped_atoms(id, atom_column::x + k) = periodic[a] ? x - std::floor((x - system.box_lo[a]) / L) * L : x;
    }
  }
}

// What every process holds once each has sent the ghost copies of its own
// atoms, the test standing in for the messages.  `home` is the test's own
// record of every atom's owner.
struct Decomposed {
  ProcessGrid grid;
  std::vector<Home> home;          // per atom id - 1
  std::vector<LocalAtoms> local;   // per rank
  std::vector<std::set<std::tuple<std::int32_t, Shift>>> held;  // per rank: (id, shift) of every copy

  bool holds(int rank, std::int32_t id, const Shift& shift) const {
    return held[static_cast<std::size_t>(rank)].count({id, shift}) != 0;
  }
  // Some image of the atom: the local system keeps one row per atom.
  bool holds_atom(int rank, std::int32_t id) const {
    const auto& copies = held[static_cast<std::size_t>(rank)];
    const auto first = copies.lower_bound({id, Shift{INT32_MIN, INT32_MIN, INT32_MIN}});
    return first != copies.end() && std::get<0>(*first) == id;
  }
};

// `moved`: the open axes' extent is the atoms' bounding box shrunk by this
// much on each side, as when the grid was made before the atoms moved.
inline Decomposed decompose(const MolecularSystem& system, const RunSettings& settings, int processes,
                            double pair_radius, const std::vector<double>& reach, double moved = 0.0) {
  const int n = system.atom_count;
  std::array<double, 3> atoms_lo, atoms_hi;
  atoms_lo.fill(std::numeric_limits<double>::infinity());
  atoms_hi.fill(-std::numeric_limits<double>::infinity());
  for (int id = 1; id <= n; ++id) {
    const auto p = position_of(system, id);
    for (std::size_t a = 0; a < 3; ++a) {
      atoms_lo[a] = std::min(atoms_lo[a], p[a]);
      atoms_hi[a] = std::max(atoms_hi[a], p[a]);
    }
  }
  for (std::size_t a = 0; a < 3; ++a) {
    const double middle = 0.5 * (atoms_lo[a] + atoms_hi[a]);
    atoms_lo[a] = std::min(atoms_lo[a] + moved, middle);
    atoms_hi[a] = std::max(atoms_hi[a] - moved, middle);
  }
  Decomposed d;
  d.grid = make_process_grid(processes, system.box_lo, system.box_length, periodic_axes(settings), atoms_lo, atoms_hi);
  d.local.resize(static_cast<std::size_t>(processes));
  d.held.resize(static_cast<std::size_t>(processes));
  std::vector<std::vector<std::int32_t>> owned_ids(static_cast<std::size_t>(processes));
  std::vector<std::vector<std::array<double, 3>>> owned_positions(static_cast<std::size_t>(processes));
  for (int id = 1; id <= n; ++id) {
    const auto p = position_of(system, id);
    const Home home = home_of(d.grid, p);
    d.home.push_back(home);
    const auto r = static_cast<std::size_t>(home.rank);
    owned_ids[r].push_back(id);
    owned_positions[r].push_back(p);
    d.local[r].atoms.push_back({id, p, home.shift});
  }
  for (auto& local : d.local) local.owned = local.atoms.size();
  for (std::size_t r = 0; r < d.local.size(); ++r) {
    const auto radii = ghost_radii(owned_ids[r], reach, pair_radius);
    for (const GhostCopy& copy : ghost_copies(d.grid, owned_positions[r], radii, pair_radius)) {
      const auto i = static_cast<std::size_t>(copy.atom);
      d.local[static_cast<std::size_t>(copy.rank)].atoms.push_back({owned_ids[r][i], owned_positions[r][i], copy.shift});
    }
  }
  for (std::size_t r = 0; r < d.local.size(); ++r) {
    for (const LocalAtom& atom : d.local[r].atoms) d.held[r].insert({atom.id, atom.shift});
  }
  return d;
}

}  // namespace kelbrix::testing
