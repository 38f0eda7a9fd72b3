#include "decomposition/local_system.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "decomposition/owned_pairs.h"
#include "neighbor/exclusion_table.h"
#include "neighbor/pair_search.h"
#include "neighbor/pair_selection.h"
#include "neighbor/position_arrays.h"
#include "neighbor/partner_weights.h"

namespace kelbrix {

namespace {

// The local row of each atom by id - 1, 0 where the atom is not held.
using RowOf = std::vector<std::int32_t>;

// Everything of `whole` but its atoms, terms and lists: the per-type tables
// and the box, small beside the atoms.
MolecularSystem shell_of(const MolecularSystem& whole) {
  MolecularSystem s;
  s.atom_type_count = whole.atom_type_count;
  s.bond_type_count = whole.bond_type_count;
  s.angle_type_count = whole.angle_type_count;
  s.dihedral_type_count = whole.dihedral_type_count;
  s.improper_type_count = whole.improper_type_count;
  s.pair_coeff_count = whole.pair_coeff_count;
  s.box_lo = whole.box_lo;
  s.box_hi = whole.box_hi;
  s.box_length = whole.box_length;
  s.masses = whole.masses;
  s.bond_coeffs = whole.bond_coeffs;
  s.angle_coeffs = whole.angle_coeffs;
  s.dihedral_coeffs = whole.dihedral_coeffs;
  s.improper_coeffs = whole.improper_coeffs;
  s.pair_coeffs_by_pair = whole.pair_coeffs_by_pair;
  s.pair_cutoffs_by_pair = whole.pair_cutoffs_by_pair;
  s.pair_coulomb_cutoffs_by_pair = whole.pair_coulomb_cutoffs_by_pair;
  s.pair_coeffs14_by_pair = whole.pair_coeffs14_by_pair;
  s.pair_coeffs_by_type = whole.pair_coeffs_by_type;
  s.eam = whole.eam;
  s.script_name = whole.script_name;
  s.data_file_name = whole.data_file_name;
  return s;
}

// One row per distinct atom of `held`, own atoms first; fills the atom tables,
// the row of each id and of each copy, and each copy's image.
void place_atoms(const std::vector<AtomRecord>& held, std::size_t owned, int whole_atoms, LocalSystem& local) {
  RowOf& row_of = local.row_of_id;
  row_of.assign(static_cast<std::size_t>(whole_atoms), 0);
  std::vector<const AtomRecord*> rows;
  local.copy_row.reserve(held.size());
  local.copy_shift.reserve(held.size());
  for (std::size_t k = 0; k < held.size(); ++k) {
    std::int32_t& row = row_of[static_cast<std::size_t>(held[k].id() - 1)];
    if (row == 0) {
      rows.push_back(&held[k]);
      row = static_cast<std::int32_t>(rows.size());
    } else if (k < owned) {
      throw std::logic_error("an own atom is held twice");
    }
    local.copy_row.push_back(row);
    local.copy_shift.push_back(held[k].shift);
  }
  const int n = static_cast<int>(rows.size());
  MolecularSystem& s = local.system;
  s.atom_count = n;
  for (Table* table : {&s.atoms, &s.wrapped_atoms}) {
    // With room for the few atoms a kept cut may add (hold_ghosts).
    *table = Table(0, atom_column::count);
    table->reserve_rows(n + static_cast<int>(room_for_held_ghosts(whole_atoms)));
    table->add_rows(n);
  }
  for (int r = 1; r <= n; ++r) {
    const AtomRecord& a = *rows[static_cast<std::size_t>(r - 1)];
    std::copy(a.row.begin(), a.row.end(), s.atoms.row_data(r));
    std::copy(a.wrapped.begin(), a.wrapped.end(), s.wrapped_atoms.row_data(r));
    s.atoms(r, atom_column::id) = r;
    s.wrapped_atoms(r, atom_column::id) = r;
    s.atom_order.push_back(r);
    local.id.push_back(a.id());
    local.owner.push_back(a.owner);
  }
  local.owned = owned;
  local.ghost_copies = held.size() - owned;
}

std::int32_t row_of_atom(const RowOf& row_of, std::int32_t id) {
  const bool in_range = id >= 1 && static_cast<std::size_t>(id) <= row_of.size();
  const std::int32_t row = in_range ? row_of[static_cast<std::size_t>(id - 1)] : 0;
  if (row == 0) throw std::logic_error("atom " + std::to_string(id) + " of an own element is not held");
  return row;
}

struct TermTable {
  const Table* whole;
  Table* local;
  int* count;
  int first_atom_column;
};

TermTable term_table(const MolecularSystem& whole, MolecularSystem& local, ElementKind kind) {
  switch (kind) {
    case ElementKind::bond: return {&whole.bonds, &local.bonds, &local.bond_count, bond_column::i};
    case ElementKind::angle: return {&whole.angles, &local.angles, &local.angle_count, angle_column::i};
    case ElementKind::dihedral:
      return {&whole.dihedrals, &local.dihedrals, &local.dihedral_count, dihedral_column::first_atom};
    case ElementKind::improper:
      return {&whole.impropers, &local.impropers, &local.improper_count, improper_column::first_atom};
  }
  throw std::logic_error("unknown element kind");
}

// The elements whose anchor is an own atom (rows 1 .. owned), each kind's in
// its table order, their atoms renumbered.
void place_elements(const MolecularSystem& whole, const std::vector<BondedElement>& elements, const RowOf& row_of,
                    LocalSystem& local) {
  const auto own = [&](const BondedElement& e) {
    const std::int32_t row = row_of[static_cast<std::size_t>(anchor(e) - 1)];
    return row != 0 && static_cast<std::size_t>(row) <= local.owned;
  };
  for (const ElementKind kind : {ElementKind::bond, ElementKind::angle, ElementKind::dihedral, ElementKind::improper}) {
    const TermTable t = term_table(whole, local.system, kind);
    std::vector<const BondedElement*> mine;
    for (const BondedElement& e : elements) {
      if (e.kind == kind && own(e)) mine.push_back(&e);
    }
    std::sort(mine.begin(), mine.end(), [](const BondedElement* a, const BondedElement* b) { return a->row < b->row; });
    *t.local = Table(static_cast<int>(mine.size()), t.whole->columns());
    *t.count = static_cast<int>(mine.size());
    for (int r = 1; r <= *t.count; ++r) {
      const BondedElement& e = *mine[static_cast<std::size_t>(r - 1)];
      std::copy(t.whole->row_data(e.row), t.whole->row_data(e.row) + t.whole->columns(), t.local->row_data(r));
      for (int a = 0; a < e.size; ++a) {
        (*t.local)(r, t.first_atom_column + a) = row_of_atom(row_of, e.atom[static_cast<std::size_t>(a)]);
      }
    }
  }
}

// The own pairs `list`, by atom id, less what the whole system's bonds exclude (or
// weighted by them), as the whole system's list build treats its pairs;
// then renumbered.
NeighborList local_pairs(const RunSettings& settings, const BondedPairRules& rules, NeighborList list,
                         const RowOf& row_of) {
  if (list.pair_count > 0) {
    if (rules.special) apply_special_weights(list, *rules.special, settings.special);
    if (rules.excluded) remove_excluded_pairs(list, *rules.excluded);
  }
  for (auto* column : {&list.pair_first, &list.pair_second}) {
    for (std::int32_t& id : *column) id = row_of_atom(row_of, id);
  }
  return list;
}

// The pair selection of the single-process list (ListedPairs::interacting),
// made for the local atoms at positions p.
PairSelection prepared_selection(const MolecularSystem& system, const RunSettings& settings, const PositionArrays& p) {
  PairSelection selection(system, settings, ListedPairs::interacting);
  CoincidenceWorkspace workspace;
  selection.prepare(p, pair_search_for(settings, system.box_length) != PairSearch::direct, system.box_lo,
                    system.box_length, workspace);
  return selection;
}

// The pairs of atom types whose coefficients are both zero add exactly
// nothing, and the single-process list leaves them out (ListedPairs): so
// does the local one, in list order, but for atoms that (nearly) coincide,
// whose 0/0 must still show as NaN.
void keep_interacting_pairs(LocalSystem& local, const PairSelection& selection, const PositionArrays& p) {
  MolecularSystem& system = local.system;
  NeighborList& list = system.neighbor_list;
  const std::array<double, 3>& length = system.box_length;
  // Where every pair of the searched atoms interacts, each is kept.
  std::size_t kept = selection.checks_pairs() ? 0 : list.pair_first.size();
  for (std::size_t k = kept; k < list.pair_first.size(); ++k) {
    const auto i = static_cast<std::size_t>(list.pair_first[k] - 1);
    const auto j = static_cast<std::size_t>(list.pair_second[k] - 1);
    const double dx = p.x[i] - (p.x[j] + length[0] * list.shift_x[k]);
    const double dy = p.y[i] - (p.y[j] + length[1] * list.shift_y[k]);
    const double dz = p.z[i] - (p.z[j] + length[2] * list.shift_z[k]);
    if (!selection.keeps(i, j, dx * dx + dy * dy + dz * dz)) continue;
    list.pair_first[kept] = list.pair_first[k];
    list.pair_second[kept] = list.pair_second[k];
    list.shift_x[kept] = list.shift_x[k];
    list.shift_y[kept] = list.shift_y[k];
    list.shift_z[kept] = list.shift_z[k];
    if (!list.special.empty()) list.special[kept] = list.special[k];
    ++kept;
  }
  // The list stays for the evaluations of the cut: without the room its
  // appends left (up to as much again).
  for (auto* column : {&list.pair_first, &list.pair_second, &list.shift_x, &list.shift_y, &list.shift_z}) {
    column->resize(kept);
    column->shrink_to_fit();
  }
  if (!list.special.empty()) {
    list.special.resize(kept);
    list.special.shrink_to_fit();
  }
  list.pair_count = static_cast<int>(kept);
}

// The held copies the pair search takes: all of them, or, where the
// selection leaves the silent ones out (no two atoms nearly coincide), the
// others; own atoms first, as owned_pairs reads them, each at its row's
// wrapped position.
LocalAtoms searched_atoms(const LocalSystem& local, const PairSelection& selection) {
  LocalAtoms searched;
  searched.atoms.reserve(local.copy_row.size());
  for (std::size_t k = 0; k < local.copy_row.size(); ++k) {
    const int row = local.copy_row[k];
    if (selection.leaves_out_silent() && !selection.searched(static_cast<std::size_t>(row - 1))) continue;
    const double* p = local.system.wrapped_atoms.row_data(row) + atom_column::x - 1;
    searched.atoms.push_back({local.id[static_cast<std::size_t>(row - 1)], {p[0], p[1], p[2]}, local.copy_shift[k]});
    if (k < local.owned) ++searched.owned;
  }
  return searched;
}

// The searched atoms held, one entry per row at its wrapped position, in
// id order (a scan of the dense rows by id: O(whole atoms) integers read).
HeldInIdOrder held_in_id_order(const LocalSystem& local, const PairSelection& selection) {
  HeldInIdOrder held;
  const std::size_t rows = local.id.size();
  held.id.reserve(rows);
  held.own.reserve(rows);
  for (auto* axis : {&held.position.x, &held.position.y, &held.position.z}) axis->reserve(rows);
  for (std::size_t k = 0; k < local.row_of_id.size(); ++k) {
    const std::int32_t row = local.row_of_id[k];
    if (row == 0 || (selection.leaves_out_silent() && !selection.searched(static_cast<std::size_t>(row - 1)))) {
      continue;
    }
    const double* p = local.system.wrapped_atoms.row_data(row) + atom_column::x - 1;
    held.id.push_back(static_cast<std::int32_t>(k + 1));
    held.position.x.push_back(p[0]);
    held.position.y.push_back(p[1]);
    held.position.z.push_back(p[2]);
    held.own.push_back(static_cast<std::size_t>(row) <= local.owned ? 1 : 0);
  }
  return held;
}

// The pairs this process owns, by ids: where the whole system's list is the
// cell list of its box, that search over the atoms held; else the search
// over the copies of every image held.
NeighborList own_pairs_by_id(LocalSystem& local, const RunSettings& settings, const PairSelection& selection) {
  const MolecularSystem& s = local.system;
  if (pair_search_for(settings, s.box_length) == PairSearch::cell_list) {
    return owned_cell_list_pairs(held_in_id_order(local, selection), s.box_lo, s.box_length, settings.pair_cutoff,
                                 local.pairs_searched);
  }
  return owned_pairs(searched_atoms(local, selection), s.box_length, settings.pair_cutoff);
}

// The local pair list at the rows' positions.
void make_pairs(LocalSystem& local, const RunSettings& settings, const BondedPairRules& rules) {
  const PositionArrays positions =
      gather_positions(searched_atom_table(local.system, settings), local.system.atom_count);
  const PairSelection selection = prepared_selection(local.system, settings, positions);
  local.system.neighbor_list =
      local_pairs(settings, rules, own_pairs_by_id(local, settings, selection), local.row_of_id);
  keep_interacting_pairs(local, selection, positions);
}

}  // namespace

BondedPairRules bonded_pair_rules(const MolecularSystem& whole, const RunSettings& settings) {
  BondedPairRules rules;
  if (!settings.pair_enabled || whole.bond_count <= 0) return rules;
  if (!settings.special.are_kelbrix_own()) {
    rules.special.emplace(whole.bonds, whole.bond_count, whole.atom_count);
  } else {
    const ExclusionTable table(whole.bonds, whole.bond_count, whole.atom_count);
    rules.excluded.emplace(table, [](std::size_t) { return true; });
  }
  return rules;
}

LocalSystem make_local_system(const MolecularSystem& whole, const RunSettings& settings, std::vector<AtomRecord> held,
                              std::size_t owned, const std::vector<BondedElement>& elements,
                              const BondedPairRules& rules, std::size_t pairs_expected) {
  LocalSystem local;
  local.pairs_searched = pairs_expected;
  local.system = shell_of(whole);
  place_atoms(held, owned, whole.atom_count, local);
  held = {};  // in the atom tables and the copies now: not beside the pairs
  place_elements(whole, elements, local.row_of_id, local);
  if (settings.pair_enabled) make_pairs(local, settings, rules);
  return local;
}

void hold_ghosts(LocalSystem& local, const MolecularSystem& whole, const std::vector<HeldGhost>& ghosts) {
  MolecularSystem& s = local.system;
  std::vector<HeldGhost> added;
  for (const HeldGhost& ghost : ghosts) {
    std::int32_t& row = local.row_of_id[static_cast<std::size_t>(ghost.id - 1)];
    if (row != 0) continue;
    row = s.atom_count + 1 + static_cast<std::int32_t>(added.size());
    added.push_back(ghost);
  }
  for (Table* table : {&s.atoms, &s.wrapped_atoms}) table->add_rows(static_cast<int>(added.size()));
  for (const HeldGhost& ghost : added) {
    const int row = ++s.atom_count;
    std::copy_n(whole.atoms.row_data(ghost.id), atom_column::count, s.atoms.row_data(row));
    std::copy_n(whole.wrapped_atoms.row_data(ghost.id), atom_column::count, s.wrapped_atoms.row_data(row));
    s.atoms(row, atom_column::id) = row;
    s.wrapped_atoms(row, atom_column::id) = row;
    s.atom_order.push_back(row);
    local.id.push_back(ghost.id);
    local.owner.push_back(ghost.owner);
    local.copy_row.push_back(row);
    local.copy_shift.push_back({0, 0, 0});
    ++local.ghost_copies;
  }
}

void renew_local_pairs(LocalSystem& local, const MolecularSystem& whole, const RunSettings& settings,
                       const BondedPairRules& rules) {
  MolecularSystem& s = local.system;
  constexpr int x = atom_column::x - 1;
  for (int r = 1; r <= s.atom_count; ++r) {
    const std::int32_t id = local.id[static_cast<std::size_t>(r - 1)];
    std::copy_n(whole.atoms.row_data(id) + x, 3, s.atoms.row_data(r) + x);
    std::copy_n(whole.wrapped_atoms.row_data(id) + x, 3, s.wrapped_atoms.row_data(r) + x);
  }
  s.neighbor_list = NeighborList{};
  if (settings.pair_enabled) make_pairs(local, settings, rules);
}

}  // namespace kelbrix
