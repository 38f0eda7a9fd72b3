#include "hessian/hessian_matrix.h"

#include <span>

#include "hessian/atom_adjacency.h"
#include "hessian/equation_maps.h"
#include "hessian/pattern_store.h"
#include "hessian/skyline_store.h"

namespace kelbrix {

namespace {

// Choice of store.  The skyline store addresses every entry directly but keeps
// all values between the diagonal and the top of each column's profile, and its
// conversion scans n x max_height_plus_one places; the pattern store keeps only
// the coupled 3 x 3 atom blocks but looks each atom pair of an element up in the
// adjacency.  The skyline serves when its stored values and its conversion scan
// are each at most kSkylineFactor times the pattern's entry count and its values
// fit in kSkylineBudgetBytes; otherwise the pattern store serves.  (Periodic
// pairs between low and high atom ids make the profile nearly full, so large
// systems with the pair term on always take the pattern store.)
constexpr std::int64_t kSkylineFactor = 3;
constexpr std::int64_t kSkylineBudgetBytes = std::int64_t{1} << 30;

bool skyline_preferred(const SkylineProfile& profile, std::int64_t pattern_entries) {
  const auto n = static_cast<std::int64_t>(profile.column_height.size());
  const std::int64_t scan = n * static_cast<std::int64_t>(profile.max_height_plus_one);
  return profile.stored_count <= kSkylineBudgetBytes / std::int64_t{sizeof(double)} &&
         profile.stored_count <= kSkylineFactor * pattern_entries &&
         scan <= kSkylineFactor * pattern_entries;
}

}  // namespace

class HessianMatrix::Impl {
 public:
  explicit Impl(int atom_count)
      : atom_count_(atom_count > 0 ? atom_count : 0),
        bonded_column_height_(3 * static_cast<std::size_t>(atom_count_), 0) {
    bonded_adjacency_.build(atom_count_, nullptr, {}, {});
  }

  void set_up_bonded(const MolecularSystem& system, EquationMaps& maps) {
    invalidate();
    fill_bonded_maps(system, maps);
    std::fill(bonded_column_height_.begin(), bonded_column_height_.end(), 0);
    raise_all(maps.bond_equations, 6);
    raise_all(maps.angle_equations, 9);
    raise_all(maps.dihedral_equations, 12);
    raise_all(maps.improper_equations, 12);

    std::vector<std::int32_t> first;
    std::vector<std::int32_t> second;
    collect_element_atom_pairs(maps.bond_equations, 6, first, second);
    collect_element_atom_pairs(maps.angle_equations, 9, first, second);
    collect_element_atom_pairs(maps.dihedral_equations, 12, first, second);
    collect_element_atom_pairs(maps.improper_equations, 12, first, second);
    bonded_adjacency_.build(atom_count_, nullptr, first, second);
  }

  void renew(const MolecularSystem& system, bool include_pairs, EquationMaps& maps) {
    if (include_pairs && pattern_current_ && pairs_in_pattern_ &&
        same_pairs(system.neighbor_list, maps.pair_equations)) {
      // Same pairs in the same order: the maps, the pattern, the choice of
      // store and the addresses all stand; only the values start again from 0.
      store().zero_values();
      return;
    }
    pattern_current_ = false;  // until this renewal has completed
    auto& profile = skyline_.profile();
    profile.column_height = bonded_column_height_;
    std::span<const std::int32_t> first;
    std::span<const std::int32_t> second;
    if (include_pairs) {
      fill_pair_map(system, maps);
      raise_pair_heights(profile.column_height, maps.pair_equations);
      const auto count = maps.pair_equations.size() / 6;
      first = std::span<const std::int32_t>(system.neighbor_list.pair_first).first(count);
      second = std::span<const std::int32_t>(system.neighbor_list.pair_second).first(count);
    } else {
      maps.pair_equations.clear();
    }
    compute_addresses(profile);

    pattern_built_ = choice_ != StoreChoice::skyline;
    if (pattern_built_) {
      AtomAdjacency adjacency;
      adjacency.build(atom_count_, &bonded_adjacency_, first, second);
      pattern_.set_adjacency(std::move(adjacency));
    }
    use_skyline_ = choice_ == StoreChoice::skyline ||
                   (choice_ == StoreChoice::automatic &&
                    skyline_preferred(profile, pattern_.entry_count()));
    // Only the chosen store holds values.
    if (use_skyline_) {
      pattern_.release_values();
      skyline_.allocate_values();
    } else {
      skyline_.release_values();
      pattern_.allocate_values();
      pattern_.index_pair_map(maps.pair_equations);
    }
    pattern_current_ = true;
    pairs_in_pattern_ = include_pairs;
  }

  // The pattern no longer follows the maps: the next renewal builds it afresh.
  void invalidate() { pattern_current_ = false; }

  HessianStore& store() { return use_skyline_ ? static_cast<HessianStore&>(skyline_) : pattern_; }
  const HessianStore& store() const {
    return use_skyline_ ? static_cast<const HessianStore&>(skyline_) : pattern_;
  }

  StoreChoice choice_ = StoreChoice::automatic;
  bool use_skyline_ = true;
  bool pattern_built_ = false;
  SkylineStore skyline_;
  PatternStore pattern_;

 private:
  void raise_all(const std::vector<int>& map, int order) {
    for (std::size_t e = 0; e + static_cast<std::size_t>(order) <= map.size();
         e += static_cast<std::size_t>(order)) {
      raise_heights(bonded_column_height_, &map[e], order);
    }
  }

  // True when the pair map holds exactly these pairs, in this order.
  static bool same_pairs(const NeighborList& list, const std::vector<int>& pair_equations) {
    const auto count = static_cast<std::size_t>(list.pair_count > 0 ? list.pair_count : 0);
    if (pair_equations.size() != 6 * count || list.pair_first.size() < count ||
        list.pair_second.size() < count) {
      return false;
    }
    for (std::size_t p = 0; p < count; ++p) {
      // In 64 bits: an id far outside the atoms must not overflow.
      if (pair_equations[6 * p] != 3 * std::int64_t{list.pair_first[p]} - 2 ||
          pair_equations[6 * p + 3] != 3 * std::int64_t{list.pair_second[p]} - 2) {
        return false;
      }
    }
    return true;
  }

  int atom_count_;
  std::vector<std::int32_t> bonded_column_height_;
  AtomAdjacency bonded_adjacency_;
  bool pattern_current_ = false;   // pattern, store and maps set by a renewal since the set-up
  bool pairs_in_pattern_ = false;  // that renewal included the pairs
};

HessianMatrix::HessianMatrix(const MolecularSystem& system)
    : impl_(std::make_unique<Impl>(system.atom_count)) {
  auto sized = [](int count, std::size_t per_element) {
    return std::vector<int>(per_element * static_cast<std::size_t>(count > 0 ? count : 0), 0);
  };
  maps_.bond_equations = sized(system.bond_count, 6);
  maps_.angle_equations = sized(system.angle_count, 9);
  maps_.dihedral_equations = sized(system.dihedral_count, 12);
  maps_.improper_equations = sized(system.improper_count, 12);
}

HessianMatrix::~HessianMatrix() = default;

void HessianMatrix::set_up_bonded_pattern(const MolecularSystem& system) {
  impl_->set_up_bonded(system, maps_);
}

void HessianMatrix::renew_pattern(const MolecularSystem& system, bool include_pairs) {
  impl_->renew(system, include_pairs, maps_);
}

HessianStore& HessianMatrix::store() { return impl_->store(); }

void HessianMatrix::convert_to_compressed_rows(CompressedRows& rows) const {
  impl_->store().convert_to_compressed_rows(rows);
}

void HessianMatrix::set_store_choice(StoreChoice choice) {
  if (choice != impl_->choice_) impl_->invalidate();
  impl_->choice_ = choice;
}

StoreChoice HessianMatrix::active_store() const {
  return impl_->use_skyline_ ? StoreChoice::skyline : StoreChoice::pattern;
}

const SkylineProfile& HessianMatrix::skyline_profile() const { return impl_->skyline_.profile(); }

std::int64_t HessianMatrix::pattern_entry_count() const {
  return impl_->pattern_built_ ? impl_->pattern_.entry_count() : 0;
}

}  // namespace kelbrix
