#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "forcefield/bonded_positions.h"
#include "model/molecular_system.h"

namespace kelbrix {

enum class ElementKind { bond, angle, dihedral, improper };

// One row of a term table: its atoms in table order (i, j, k, l).
struct BondedElement {
  ElementKind kind = ElementKind::bond;
  int row = 0;  // 1-based, in the kind's table
  int size = 2;
  std::array<std::int32_t, 4> atom{0, 0, 0, 0};
};

// The rule: an element belongs to the owner of its anchor, the atom its term
// reads as it is and places the others against (bond j, angle k, dihedral
// and improper j).  The images of the other atoms are measured from the
// anchor, so the owner's home copy of it fixes the images the element uses,
// whichever processes own the others.
inline int anchor_slot(ElementKind kind) { return kind == ElementKind::angle ? 2 : 1; }
inline std::int32_t anchor(const BondedElement& e) { return e.atom[static_cast<std::size_t>(anchor_slot(e.kind))]; }

// Every bond, angle, dihedral and improper of the system, in that order.
std::vector<BondedElement> bonded_elements(const MolecularSystem& system);

// The element's atoms placed as its term places them (forcefield/bond_term,
// angle_term, torsion_geometry), in slot order.
std::array<Vec3, 4> placed_atoms(const MolecularSystem& system, const BondedPositions& positions,
                                 const BondedElement& element);

// The reach of each atom as a partner: the largest distance, as the term
// places them, from the atom to the anchor of an element it is a partner of
// (0 for an atom that is no partner), by id - 1.  Per atom, so that one bond
// stretched far (a rejected trial step) widens the ghost radius of its own
// atoms only.  Measured where the whole system is at hand.
std::vector<double> partner_reach(const MolecularSystem& system, const RunSettings& settings,
                                  const std::vector<BondedElement>& elements);

// The ghost radius of each of a process's own atoms (`owned_ids`): the pair
// radius (cut-off and skin), or the atom's partner reach (by id - 1; empty:
// none) where that is larger.  The owner of a partner thereby sends it to
// every sub-box within its reach, the anchor's among them, from its own
// atoms alone.  Time O(owned).
std::vector<double> ghost_radii(const std::vector<std::int32_t>& owned_ids, const std::vector<double>& reach,
                                double pair_radius);

}  // namespace kelbrix
