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

// The bonded reach: the largest distance from an element's anchor to any of
// its atoms as placed.  Measured where the whole system is at hand (after
// reading it); a run keeps a skin on it as on the pair cut-off.
double bonded_reach(const MolecularSystem& system, const RunSettings& settings,
                    const std::vector<BondedElement>& elements);

// The ghost radius of each of a process's own atoms (`owned_ids`): the pair
// radius (cut-off and skin), or the bonded reach where it is larger and the
// atom is a partner, a non-anchor atom, of an element in `elements` (those of
// the own atoms, or more).  The owner of a partner thereby sends it to every
// sub-box within the reach, the anchor's among them, from its own atoms
// alone.  Time O((owned + elements) log owned).
std::vector<double> ghost_radii(const std::vector<std::int32_t>& owned_ids, const std::vector<BondedElement>& elements,
                                double pair_radius, double reach);

}  // namespace kelbrix
