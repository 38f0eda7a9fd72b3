#pragma once

#include <optional>
#include <string>

#include "model/molecular_system.h"

namespace kelbrix {

// A pair of atoms and their separation.
struct PairAtCutoff {
  int first_atom = 0;
  int second_atom = 0;
  double separation = 0.0;
};

// Of the pairs whose energy jumps where they cross the cut-off (not excluded,
// with a nonzero Lennard-Jones energy at the cut-off distance), the one whose
// separation lies nearest the cut-off, if that is within `reach` of it, on
// either side; the positions are those of the atom tables as they stand.
// None when the pair term is off or the search cannot bin the positions.
std::optional<PairAtCutoff> pair_at_cutoff(const MolecularSystem& system, const RunSettings& settings,
                                           double reach);

// After a minimization that stopped on the radius test: a one-line hint that
// names a pair the last rejected trial step could have carried across the
// cut-off, or an empty text when there is none.
std::string radius_stop_hint(const MolecularSystem& system, const RunSettings& settings,
                             const MinimizeProgress& progress);

}  // namespace kelbrix
