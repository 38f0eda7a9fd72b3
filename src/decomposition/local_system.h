#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "decomposition/bonded_ownership.h"
#include "decomposition/local_atoms.h"
#include "model/molecular_system.h"
#include "neighbor/exclusion_table.h"
#include "neighbor/partner_weights.h"

namespace kelbrix {

// One atom as its owner sends it: its rows of both atom tables (columns of
// atom_column) and the whole box lengths `shift` of the image the receiver
// keeps (the home image for the owner itself).
struct AtomRecord {
  std::array<double, atom_column::count> row{};      // of `atoms`
  std::array<double, atom_column::count> wrapped{};  // of `wrapped_atoms`
  std::array<std::int32_t, 3> shift{0, 0, 0};
  int owner = 0;

  std::int32_t id() const { return static_cast<std::int32_t>(row[atom_column::id - 1]); }
};

// The system a process evaluates: rows 1 .. owned are its own atoms, then
// one row per other atom it holds a copy of, each at the position its owner
// has (every image of a ghost shares the row: the pair list carries the
// shifts, and the bonded terms place their atoms against the anchor as the
// whole system's evaluation does, so each element sees the same doubles).
// The term tables hold the elements whose anchor is its own, renumbered; the
// neighbor list the pairs it owns (owned_pairs), renumbered, less the pairs
// the bonds exclude or with their special weights.
struct LocalSystem {
  MolecularSystem system;
  std::vector<std::int32_t> id;  // per row - 1: the atom's id in the whole system
  std::vector<int> owner;        // per row - 1: the rank that owns the atom
  std::size_t owned = 0;
  std::size_t ghost_copies = 0;  // copies received, images counted apart
  // What the pair list is made from: every copy held (own first, then as
  // received), as the row it shares and its image, and the row of each atom
  // by whole-system id - 1 (0: not held).
  std::vector<std::int32_t> copy_row;
  std::vector<std::array<std::int32_t, 3>> copy_shift;
  std::vector<std::int32_t> row_of_id;
  // Pairs the last search of the cell list found: the room the next one
  // reserves.
  std::size_t pairs_searched = 0;
};

// What the local pair lists take from the whole system's bonds, made once
// for a run (it depends on the bonds alone): the pairs they exclude under
// the program's own special_bonds weights, or how many bonds apart the
// partners are under other weights; neither without pairs or bonds.
struct BondedPairRules {
  std::optional<LaterExclusions> excluded;
  std::optional<SpecialPartners> special;
};
BondedPairRules bonded_pair_rules(const MolecularSystem& whole, const RunSettings& settings);

// `held`: the process's own atoms first (their home images), then the copies
// it received; `elements`: every bonded element of `whole` (any order).
// `whole` supplies the per-type tables and the term tables; `rules`, made
// from its bonds (bonded_pair_rules), the pairs they exclude or weight.
// `pairs_expected`: LocalSystem::pairs_searched of the cut before, if any.
// Time O(whole atoms + (held + elements + pairs) log held).  Throws
// std::logic_error when an element of an own anchor names an atom not held
// (a ghost radius too small for the bonded reach).
LocalSystem make_local_system(const MolecularSystem& whole, const RunSettings& settings, std::vector<AtomRecord> held,
                              std::size_t owned, const std::vector<BondedElement>& elements,
                              const BondedPairRules& rules, std::size_t pairs_expected = 0);

// An atom held, or to be held, as a ghost: its id and its owner's rank.
struct HeldGhost {
  std::int32_t id = 0;
  int owner = 0;
};

// The row (1-based) of the own atom of id `id` as a message carries it (a
// double), or 0 where that is not the id of an atom this process owns.
inline std::size_t own_row_of(const LocalSystem& local, double id) {
  if (!(id >= 1.0 && id <= static_cast<double>(local.row_of_id.size()))) return 0;
  const auto row = static_cast<std::size_t>(local.row_of_id[static_cast<std::size_t>(id) - 1]);
  return row <= local.owned ? row : 0;
}

// How many atoms hold_ghosts adds to a local system of a system of
// `whole_atoms` atoms without moving its tables: as many as a kept cut
// takes beyond its skin (KeptCut).
inline std::size_t room_for_held_ghosts(int whole_atoms) { return 64 + static_cast<std::size_t>(whole_atoms) / 1000; }

// A row for each atom of `ghosts` not held yet, from `whole`'s rows, its one
// copy at its wrapped position: the cut kept when a few atoms have moved
// farther than its ghosts' margin allows, every process then holding those
// few (KeptCut).  Only where the pairs come from the cell list of the box,
// which reads each row at its wrapped position and no copies.
void hold_ghosts(LocalSystem& local, const MolecularSystem& whole, const std::vector<HeldGhost>& ghosts);

// The atoms' positions taken anew from `whole` (both tables, by id) and the
// pair list made again from the same copies: the cut kept while no atom has
// moved farther than its ghosts' margin allows (KeptCut).  Time
// O(held + pairs).
void renew_local_pairs(LocalSystem& local, const MolecularSystem& whole, const RunSettings& settings,
                       const BondedPairRules& rules);

}  // namespace kelbrix
