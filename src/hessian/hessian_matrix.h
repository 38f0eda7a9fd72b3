#pragma once

#include <cstdint>
#include <memory>

#include "hessian/compressed_rows.h"
#include "hessian/hessian_store.h"
#include "hessian/skyline_profile.h"
#include "model/molecular_system.h"

namespace kelbrix {

// Which store receives the element blocks.  `automatic` picks one at every
// renewal of the pattern (see hessian_matrix.cpp); the others force it.
enum class StoreChoice { automatic, skyline, pattern };

// The Hessian of one run: the equation-number maps, the pattern of coupled
// coordinates, and the store that receives the element blocks.  At every
// renewal of the pattern it picks the skyline store or the pattern store,
// whichever serves the pattern in less memory and time; both yield the same
// compressed rows.
class HessianMatrix {
 public:
  explicit HessianMatrix(const MolecularSystem& system);
  ~HessianMatrix();
  HessianMatrix(const HessianMatrix&) = delete;
  HessianMatrix& operator=(const HessianMatrix&) = delete;

  // Once, at START: fills the bonded maps and the bonded part of the pattern.
  // Throws std::out_of_range when a term names an atom outside 1 .. atom_count.
  void set_up_bonded_pattern(const MolecularSystem& system);

  // Pair extension from the current NeighborList when `include_pairs`, then the
  // addresses, the choice of store and the allocation of its values.
  void renew_pattern(const MolecularSystem& system, bool include_pairs);

  const EquationMaps& maps() const { return maps_; }
  HessianStore& store();

  // Converts the store's values into `rows`.
  void convert_to_compressed_rows(CompressedRows& rows) const;

  // Store selection, for tests and measurements; takes effect at the next renewal.
  void set_store_choice(StoreChoice choice);
  // The store in use since the last renewal: StoreChoice::skyline or ::pattern.
  StoreChoice active_store() const;
  // Heights and addresses of the skyline profile of the last renewal.
  const SkylineProfile& skyline_profile() const;
  // Entries of the coupled-coordinate pattern of the last renewal (0 when only
  // the skyline store was forced and the pattern was not built).
  std::int64_t pattern_entry_count() const;

 private:
  class Impl;
  EquationMaps maps_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelbrix
