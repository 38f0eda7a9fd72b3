#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "decomposition/process_grid.h"

namespace kelbrix {

// One copy of an owned atom that another process (or, in a small periodic
// box, the owner itself) keeps as a ghost: the atom's position plus `shift`
// whole box lengths.
struct GhostCopy {
  std::int32_t atom = 0;  // index into the owner's atoms
  int rank = 0;           // the process that keeps it
  std::array<std::int32_t, 3> shift{0, 0, 0};

  bool operator==(const GhostCopy&) const = default;
};

// The ghost copies of a process's own atoms: every image of atom i that lies
// within radius[i] of another sub-box, or of the owner's own sub-box except
// its home image (home_of), each (rank, shift) once.  The sub-boxes may lie
// any number of sub-boxes away, and several images of one atom may reach one
// sub-box where the radius exceeds half the box, so that one hop delivers
// every copy.  Distances are the Euclidean distance to the sub-box (a
// sphere around the atom, not a cube), with a margin of about 1e-9 of the
// coordinates against rounding: a copy just beyond the radius may be sent.
// One radius per atom.  Ordered by atom, then rank, then shift.  Time and memory
// follow the atoms and their copies.
//
// Beyond `every_image_within` (by the same distance), a process gets one
// copy of an atom, and only when no nearer image reaches it and it is not
// the atom's owner: the pairs need every image within the cut-off, a bonded
// element needs the atom once.  A bond stretched across the box by a long
// trial step otherwise sends an image to every sub-box it passes.
std::vector<GhostCopy> ghost_copies(const ProcessGrid& grid, const std::vector<std::array<double, 3>>& positions,
                                    const std::vector<double>& radius,
                                    double every_image_within = std::numeric_limits<double>::infinity());

}  // namespace kelbrix
