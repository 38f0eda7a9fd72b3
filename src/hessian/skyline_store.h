#pragma once

#include <vector>

#include "hessian/hessian_store.h"
#include "hessian/skyline_profile.h"

namespace kelbrix {

// The skyline (profile) store of the upper triangle: every entry between the
// diagonal and the top of its column's profile, zeros included, addressed
// directly from the diagonal positions.
class SkylineStore final : public HessianStore {
 public:
  // The profile; after changing its heights call compute_addresses and allocate_values.
  SkylineProfile& profile() { return profile_; }
  const SkylineProfile& profile() const { return profile_; }

  // Sizes the values for profile().stored_count (all 0).
  void allocate_values();
  // Gives the memory of the values back.
  void release_values();
  const std::vector<double>& values() const { return values_; }

  void zero_values() override;
  // Throws std::logic_error for a block that reaches outside the profile or
  // names an equation above n: the profile is set up from the same maps, so
  // that only happens when a caller breaks that contract.
  void assemble_block(const int* equations, int order, const double* block) override;
  void convert_to_compressed_rows(CompressedRows& rows) const override;

 private:
  SkylineProfile profile_;
  std::vector<double> values_;
  bool values_zero_ = false;  // nothing added since the values were last set to 0
};

}  // namespace kelbrix
