// Random systems cut among 1 to 8 processes: the pairs and bonded elements
// the processes compute from their own atoms and ghosts are exactly those
// of the whole system, each once.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "decomposition/bonded_ownership.h"
#include "decomposition/owned_pairs.h"
#include "decomposition/decomposed_system.h"
#include "forcefield/test_system.h"
#include "neighbor/cell_list_builder.h"
#include "neighbor/image_pairs.h"
#include "neighbor/position_arrays.h"

namespace kelbrix::testing {
namespace {

using Pair = std::tuple<int, int, Shift>;

struct Case {
  const char* name;
  std::array<double, 3> box;
  std::array<bool, 3> periodic;
  int chains;   // of four atoms, with their bonds, angles, dihedral and improper
  int singles;  // atoms in no element
  double bond;  // length of the chains' bonds
  double cutoff;
  double skin;
  bool flat = false;  // every atom at z = 0
};

// Half the single atoms on coordinates k L / 840, on or next to the faces
// of every grid of up to 8 sub-boxes along an axis.
TestSystem random_system(const Case& c, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_int_distribution<int> tick(0, 839);
  TestSystem t;
  const std::array<double, 3> lo{-1.0, 0.5, 2.0};
  t.system.box_lo = lo;
  for (std::size_t a = 0; a < 3; ++a) t.system.box_hi[a] = lo[a] + c.box[a];
  t.system.box_length = c.box;
  t.settings.periodic = c.periodic[0] && c.periodic[1] && c.periodic[2];
  if (!t.settings.periodic) t.settings.partly_periodic_axes = c.periodic;
  t.enable_pairs(c.cutoff);
  auto inside = [&](bool on_ticks) {
    Point p{};
    for (std::size_t a = 0; a < 3; ++a) p[a] = lo[a] + c.box[a] * (on_ticks ? tick(random) / 840.0 : unit(random));
    if (c.flat) p[2] = 0.0;
    return p;
  };
  for (int s = 0; s < c.singles; ++s) t.add_atom(inside(s % 2 == 0));
  for (int chain = 0; chain < c.chains; ++chain) {
    Point p = inside(false);
    int atom[4];
    for (int k = 0; k < 4; ++k) {
      atom[k] = t.add_atom(p);
      Point step{normal(random), normal(random), c.flat ? 0.0 : normal(random)};
      const double length = std::sqrt(step[0] * step[0] + step[1] * step[1] + step[2] * step[2]);
      for (std::size_t a = 0; a < 3; ++a) p[a] += c.bond * step[a] / length;
    }
    for (int k = 0; k < 3; ++k) t.add_bond(atom[k], atom[k + 1], 100.0, c.bond);
    for (int k = 0; k < 2; ++k) t.add_angle(atom[k], atom[k + 1], atom[k + 2], 10.0, 109.5);
    t.add_dihedral(atom[0], atom[1], atom[2], atom[3], {1.0, 1.0, 3.0});
    t.add_improper(atom[1], atom[0], atom[2], atom[3], 1);
  }
  t.build();
  wrap_periodic_axes(t.system, c.periodic);
  return t;
}

// Every pair within the cut-off, each shift tried one by one.
std::set<Pair> brute_force_pairs(const MolecularSystem& system, const std::array<bool, 3>& periodic, double rc) {
  std::array<int, 3> reach{};
  for (std::size_t a = 0; a < 3; ++a) reach[a] = periodic[a] ? static_cast<int>(std::ceil(rc / system.box_length[a])) + 1 : 0;
  const auto& L = system.box_length;
  std::set<Pair> pairs;
  for (int i = 1; i <= system.atom_count; ++i) {
    const auto ri = position_of(system, i);
    for (int j = i; j <= system.atom_count; ++j) {
      const auto rj = position_of(system, j);
      Shift s;
      for (s[0] = -reach[0]; s[0] <= reach[0]; ++s[0])
        for (s[1] = -reach[1]; s[1] <= reach[1]; ++s[1])
          for (s[2] = -reach[2]; s[2] <= reach[2]; ++s[2]) {
            if (i == j && !(s[0] > 0 || (s[0] == 0 && (s[1] > 0 || (s[1] == 0 && s[2] > 0))))) continue;
            const double dx = ri[0] - L[0] * s[0] - rj[0];
            const double dy = ri[1] - L[1] * s[1] - rj[1];
            const double dz = ri[2] - L[2] * s[2] - rj[2];
            if (dx * dx + dy * dy + dz * dz <= rc * rc) pairs.insert({i, j, s});
          }
    }
  }
  return pairs;
}

std::set<Pair> listed_pairs(const NeighborList& list) {
  std::set<Pair> pairs;
  for (int p = 0; p < list.pair_count; ++p) {
    pairs.insert({list.pair_first[p], list.pair_second[p], {list.shift_x[p], list.shift_y[p], list.shift_z[p]}});
  }
  return pairs;
}

Shift plus(const Shift& a, const Shift& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Shift minus(const Shift& s) { return {-s[0], -s[1], -s[2]}; }

void expect_every_pair_once(const Decomposed& d, const MolecularSystem& system, const std::set<Pair>& expected,
                            double rc) {
  std::map<Pair, int> computed;
  for (const LocalAtoms& local : d.local) {
    const NeighborList list = owned_pairs(local, system.box_length, rc);
    for (const Pair& pair : listed_pairs(list)) ++computed[pair];
    EXPECT_EQ(static_cast<std::size_t>(list.pair_count), listed_pairs(list).size());
  }
  std::set<Pair> union_of_processes;
  for (const auto& [pair, times] : computed) {
    union_of_processes.insert(pair);
    EXPECT_EQ(times, 1) << std::get<0>(pair) << "-" << std::get<1>(pair) << " computed by several processes";
  }
  EXPECT_EQ(union_of_processes, expected);
}

// An embedded-atom density, and the blocks of its neighbors of neighbors,
// are the owner's: it must hold every neighbor of each own atom.
void expect_every_neighbor_held(const Decomposed& d, const std::set<Pair>& pairs) {
  for (const auto& [i, j, s] : pairs) {
    const Home& hi = d.home[static_cast<std::size_t>(i - 1)];
    const Home& hj = d.home[static_cast<std::size_t>(j - 1)];
    EXPECT_TRUE(d.holds(hi.rank, j, plus(hi.shift, s))) << "atom " << j << " missing next to " << i;
    EXPECT_TRUE(d.holds(hj.rank, i, plus(hj.shift, minus(s)))) << "atom " << i << " missing next to " << j;
  }
}

// The owner of each element's anchor holds every atom of the element: some
// image of it, since the local system keeps one row per atom and the term
// places it against the anchor.
void expect_every_element_complete(const Decomposed& d, const MolecularSystem& system) {
  for (const BondedElement& e : bonded_elements(system)) {
    const Home& owner = d.home[static_cast<std::size_t>(anchor(e) - 1)];
    for (int a = 0; a < e.size; ++a) {
      const std::int32_t id = e.atom[static_cast<std::size_t>(a)];
      EXPECT_TRUE(d.holds_atom(owner.rank, id))
          << "element row " << e.row << " of kind " << static_cast<int>(e.kind) << " misses atom " << id;
    }
  }
}

void expect_each_atom_owned_once_and_no_copy_twice(const Decomposed& d, int atom_count) {
  std::vector<int> owners(static_cast<std::size_t>(atom_count), 0);
  for (std::size_t r = 0; r < d.local.size(); ++r) {
    const LocalAtoms& local = d.local[r];
    for (std::size_t i = 0; i < local.owned; ++i) ++owners[static_cast<std::size_t>(local.atoms[i].id - 1)];
    EXPECT_EQ(d.held[r].size(), local.atoms.size()) << "rank " << r << " holds a copy twice";
  }
  for (int id = 1; id <= atom_count; ++id) EXPECT_EQ(owners[static_cast<std::size_t>(id - 1)], 1) << id;
}

TEST(Decomposition, ComputesEveryPairAndElementOnceWithEveryAtomAtHand) {
  const Case cases[] = {
      {"periodic", {10.0, 11.0, 12.0}, {true, true, true}, 30, 100, 1.1, 2.5, 0.3},
      {"cut-off wider than sub-boxes", {9.0, 9.0, 9.0}, {true, true, true}, 20, 60, 1.1, 3.4, 0.0},
      {"tiny periodic box", {2.4, 3.0, 3.8}, {true, true, true}, 2, 10, 1.0, 2.6, 0.2},
      {"open", {10.0, 10.0, 10.0}, {false, false, false}, 30, 80, 1.1, 2.5, 0.3},
      {"slab periodic along x and y", {8.0, 9.0, 10.0}, {true, true, false}, 20, 80, 1.1, 3.0, 0.0},
      {"periodic along z only", {7.0, 7.0, 5.0}, {false, false, true}, 20, 60, 1.1, 2.8, 0.0},
      {"flat, periodic in its plane", {12.0, 10.0, 1.0}, {true, true, false}, 20, 60, 1.1, 2.5, 0.0, true},
      {"bonds longer than the cut-off", {9.0, 9.0, 9.0}, {true, true, true}, 30, 40, 1.6, 1.2, 0.1},
      {"bonds longer than the cut-off, mixed", {9.0, 8.0, 7.0}, {true, false, true}, 30, 40, 1.6, 1.2, 0.0},
  };
  unsigned seed = 11;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestSystem t = random_system(c, ++seed);
    const std::set<Pair> pairs = brute_force_pairs(t.system, c.periodic, c.cutoff);
    // The program's own list of every image, the reference of the pair term.
    NeighborList program_list;
    every_image_pairs(gather_positions(t.system.wrapped_atoms, t.system.atom_count), t.system.box_lo,
                      t.system.box_length, c.cutoff, program_list, {}, c.periodic);
    ASSERT_EQ(listed_pairs(program_list), pairs);
    const std::vector<double> reach = partner_reach(t.system, t.settings, bonded_elements(t.system));
    for (int processes = 1; processes <= 8; ++processes) {
      SCOPED_TRACE(processes);
      // Along open axes some atoms have moved past the grid's extent.
      const Decomposed d = decompose(t.system, t.settings, processes, c.cutoff + c.skin, reach, 1.0);
      expect_each_atom_owned_once_and_no_copy_twice(d, t.system.atom_count);
      expect_every_pair_once(d, t.system, pairs, c.cutoff);
      expect_every_neighbor_held(d, pairs);
      expect_every_element_complete(d, t.system);
    }
  }
}

// The atoms a process holds, one entry each in id order, at their wrapped
// positions, and which are its own.
HeldInIdOrder held_in_id_order(const LocalAtoms& local, const MolecularSystem& system) {
  std::map<std::int32_t, bool> own;
  for (std::size_t k = 0; k < local.atoms.size(); ++k) {
    own[local.atoms[k].id] = own[local.atoms[k].id] || k < local.owned;
  }
  HeldInIdOrder held;
  for (const auto& [id, is_own] : own) {
    const auto p = position_of(system, id);
    held.id.push_back(id);
    held.position.x.push_back(p[0]);
    held.position.y.push_back(p[1]);
    held.position.z.push_back(p[2]);
    held.own.push_back(is_own ? 1 : 0);
  }
  return held;
}

// Where the cell list of the box serves, the search over what each process
// holds, less the pairs of a first atom not its own, gives over the
// processes the whole system's cell list entry for entry, each pair once:
// along axes of 3 or 4 cells the search tests every pair's shift, from 5
// cells on the cells fix it.
TEST(OwnedCellListPairs, AreTheWholeCellListOnceOverTheProcesses) {
  const Case cases[] = {
      {"3 to 4 cells per axis", {10.0, 11.0, 12.0}, {true, true, true}, 30, 100, 1.1, 2.5, 0.3},
      {"5 to 6 cells per axis", {13.0, 14.0, 16.0}, {true, true, true}, 40, 200, 1.1, 2.5, 0.3},
  };
  unsigned seed = 41;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestSystem t = random_system(c, ++seed);
    const MolecularSystem& system = t.system;
    NeighborList whole;
    cell_list_pairs(gather_positions(system.wrapped_atoms, system.atom_count), system.box_lo, system.box_length,
                    c.cutoff, whole);
    ASSERT_EQ(listed_pairs(whole), brute_force_pairs(system, c.periodic, c.cutoff));
    const std::vector<double> reach = partner_reach(system, t.settings, bonded_elements(system));
    for (int processes = 1; processes <= 8; ++processes) {
      SCOPED_TRACE(processes);
      const Decomposed d = decompose(system, t.settings, processes, c.cutoff + c.skin, reach);
      std::map<Pair, int> computed;
      for (const LocalAtoms& local : d.local) {
        std::size_t found = 0;
        const NeighborList list = owned_cell_list_pairs(held_in_id_order(local, system), system.box_lo,
                                                        system.box_length, c.cutoff, found);
        EXPECT_GE(found, listed_pairs(list).size());
        for (const Pair& pair : listed_pairs(list)) ++computed[pair];
      }
      std::set<Pair> union_of_processes;
      for (const auto& [pair, times] : computed) {
        union_of_processes.insert(pair);
        EXPECT_EQ(times, 1) << std::get<0>(pair) << "-" << std::get<1>(pair) << " computed by several processes";
      }
      EXPECT_EQ(union_of_processes, listed_pairs(whole));
    }
  }
}

// An own atom whose home image is not the one at shift 0 (a wrapped position
// that rounding left just past the upper face) pairs with the copies held
// through the difference of their shifts, as every_image_pairs lists it;
// an own atom at home beside it takes the block path of the search.
TEST(OwnedPairs, OfAnAtomAwayFromShiftZero) {
  const std::array<double, 3> box{10.0, 10.0, 10.0};
  LocalAtoms local;
  local.atoms = {{1, {10.05, 5.0, 5.0}, {-1, 0, 0}},  // own, its image at 0.05
                 {3, {9.5, 5.0, 5.0}, {0, 0, 0}},     // own, at home
                 {2, {1.0, 5.0, 5.0}, {0, 0, 0}},     // ghost
                 {4, {8.6, 5.0, 5.0}, {-1, 0, 0}},    // ghost image at -1.4
                 {5, {8.0, 5.0, 5.0}, {0, 0, 0}}};    // ghost
  local.owned = 2;
  const NeighborList list = owned_pairs(local, box, 2.0);
  // 1-2 0.95 apart (shift 0 - -1), 1-4 1.45 (-1 - -1), 3-5 1.5; 3-4 and 1-3
  // are 10.9 and 9.45 apart through the copies held, 2-4 and 2-5 ghosts'.
  const std::set<Pair> expected{{1, 2, {1, 0, 0}}, {1, 4, {0, 0, 0}}, {3, 5, {0, 0, 0}}};
  EXPECT_EQ(listed_pairs(list), expected);
}

}  // namespace
}  // namespace kelbrix::testing
