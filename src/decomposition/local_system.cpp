#include "decomposition/local_system.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "decomposition/owned_pairs.h"
#include "neighbor/exclusion_table.h"
#include "neighbor/pair_search.h"
#include "neighbor/pair_selection.h"
#include "neighbor/position_arrays.h"
#include "neighbor/partner_weights.h"

namespace kelbrix {

namespace {

using RowOf = std::unordered_map<std::int32_t, std::int32_t>;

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

// One row per distinct atom of `held`, own atoms first; fills the atom tables.
RowOf place_atoms(const std::vector<AtomRecord>& held, std::size_t owned, LocalSystem& local) {
  RowOf row_of;
  std::vector<const AtomRecord*> rows;
  for (std::size_t k = 0; k < held.size(); ++k) {
    const auto [at, added] = row_of.try_emplace(held[k].id(), static_cast<std::int32_t>(rows.size()) + 1);
    if (added) rows.push_back(&held[k]);
    if (k < owned && !added) throw std::logic_error("an own atom is held twice");
  }
  const int n = static_cast<int>(rows.size());
  MolecularSystem& s = local.system;
  s.atom_count = n;
  s.atoms = Table(n, atom_column::count);
  s.wrapped_atoms = Table(n, atom_column::count);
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
  return row_of;
}

std::int32_t row_of_atom(const RowOf& row_of, std::int32_t id) {
  const auto it = row_of.find(id);
  if (it == row_of.end()) throw std::logic_error("atom " + std::to_string(id) + " of an own element is not held");
  return it->second;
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
    const auto it = row_of.find(anchor(e));
    return it != row_of.end() && static_cast<std::size_t>(it->second) <= local.owned;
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

// The own pairs by atom id, less what the whole system's bonds exclude (or
// weighted by them), as the whole system's list build treats its pairs;
// then renumbered.
NeighborList local_pairs(const MolecularSystem& whole, const RunSettings& settings,
                         const LocalSystem& local, const LocalAtoms& searched, const RowOf& row_of) {
  NeighborList list = owned_pairs(searched, whole.box_length, settings.pair_cutoff);
  if (whole.bond_count > 0 && list.pair_count > 0) {
    if (!settings.special.are_kelbrix_own()) {
      apply_special_weights(list, SpecialPartners(whole.bonds, whole.bond_count, whole.atom_count), settings.special);
    } else {
      const ExclusionTable table(whole.bonds, whole.bond_count, whole.atom_count);
      std::vector<bool> is_held(static_cast<std::size_t>(whole.atom_count), false);
      for (const std::int32_t id : local.id) is_held[static_cast<std::size_t>(id - 1)] = true;
      remove_excluded_pairs(list, LaterExclusions(table, [&](std::size_t i) { return is_held[i]; }));
    }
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
  std::size_t kept = 0;
  for (std::size_t k = 0; k < list.pair_first.size(); ++k) {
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

// The held atoms the pair search takes: all of them, or, where the selection
// leaves the silent ones out (no two atoms nearly coincide), the others; own
// atoms first, as owned_pairs reads them.
LocalAtoms searched_atoms(const std::vector<AtomRecord>& held, std::size_t owned, const RowOf& row_of,
                          const PairSelection& selection) {
  LocalAtoms all = local_atoms(held, owned);
  if (!selection.leaves_out_silent()) return all;
  LocalAtoms kept;
  for (std::size_t k = 0; k < all.atoms.size(); ++k) {
    const auto row = static_cast<std::size_t>(row_of_atom(row_of, all.atoms[k].id) - 1);
    if (!selection.searched(row)) continue;
    kept.atoms.push_back(all.atoms[k]);
    if (k < owned) ++kept.owned;
  }
  return kept;
}

}  // namespace

LocalAtoms local_atoms(const std::vector<AtomRecord>& held, std::size_t owned) {
  LocalAtoms local;
  local.owned = owned;
  local.atoms.reserve(held.size());
  for (const AtomRecord& a : held) {
    local.atoms.push_back({a.id(),
                           {a.wrapped[atom_column::x - 1], a.wrapped[atom_column::y - 1], a.wrapped[atom_column::z - 1]},
                           a.shift});
  }
  return local;
}

LocalSystem make_local_system(const MolecularSystem& whole, const RunSettings& settings, std::vector<AtomRecord> held,
                              std::size_t owned, const std::vector<BondedElement>& elements) {
  LocalSystem local;
  local.system = shell_of(whole);
  const RowOf row_of = place_atoms(held, owned, local);
  place_elements(whole, elements, row_of, local);
  if (settings.pair_enabled) {
    const PositionArrays positions =
        gather_positions(searched_atom_table(local.system, settings), local.system.atom_count);
    const PairSelection selection = prepared_selection(local.system, settings, positions);
    const LocalAtoms searched = searched_atoms(held, owned, row_of, selection);
    held = {};  // in the atom tables and `searched` now: not beside the pairs
    local.system.neighbor_list = local_pairs(whole, settings, local, searched, row_of);
    keep_interacting_pairs(local, selection, positions);
  }
  return local;
}

}  // namespace kelbrix
