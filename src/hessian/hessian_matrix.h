#pragma once

#include <memory>

#include "hessian/compressed_rows.h"
#include "hessian/hessian_store.h"
#include "model/molecular_system.h"

namespace kelbrix {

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
  void set_up_bonded_pattern(const MolecularSystem& system);

  // Pair extension from the current NeighborList when `include_pairs`, then the
  // addresses, the choice of store and the allocation of its values.
  void renew_pattern(const MolecularSystem& system, bool include_pairs);

  const EquationMaps& maps() const { return maps_; }
  HessianStore& store();

  // Converts the store's values into `rows`.
  void convert_to_compressed_rows(CompressedRows& rows) const;

 private:
  class Impl;
  EquationMaps maps_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelbrix
