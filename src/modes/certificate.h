#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/molecular_system.h"

namespace kelbrix {

// Eigenvalues whose magnitude is at most
//   kZeroRelative ||H||_inf + kZeroRotation ||g|| / sqrt(I) + kZeroAbsolute
// count as zero.  ||H||_inf (largest absolute row sum) bounds every |lambda|;
// 1e-8 of it covers the rounding of the assembled Hessian and of the
// eigensolvers.  The second term holds only when
// rotations are rigid-body motions: for an energy unchanged by rotation about
// the centroid c, H A(x - c) = A g for the generator A of any rotation, so at
// a point with gradient g the rigid-body eigenvalues are not zero but lie
// within 2 sqrt(3) ||g|| / sqrt(I) of it (a residual bound over the six rigid
// directions), I the smallest second moment of the atoms about a rotation
// axis through the centroid.  The floor, in the script's energy / length^2,
// only matters for a Hessian that vanishes.
inline constexpr double kZeroRelative = 1e-8;
inline constexpr double kZeroRotation = 3.4641016151377544;  // 2 sqrt(3)
inline constexpr double kZeroAbsolute = 1e-12;
// Without a minimize line in the script (GTOL 0), a point is stationary when
// its gradient norm is at most this, in the script's energy / length.
inline constexpr double kDefaultGradientLimit = 1e-4;

// Rigid-body motions that leave the energy unchanged: three translations, and
// the rotations unless the box is periodic with the pair term on (then pairs
// and bonds meet periodic images): three, two for atoms on one line, none for
// a single atom.
struct RigidBodyModes {
  int count = 0;
  std::string reason;            // e.g. "open box: translations and rotations"
  double rotation_moment = 0.0;  // I above; 0 without rotations
};
RigidBodyModes rigid_body_modes(const MolecularSystem& system, const RunSettings& settings);

double zero_tolerance(double hessian_norm, double gradient_norm, const RigidBodyModes& rigid);

struct Certificate {
  double gradient_norm = 0.0;
  double gradient_limit = 0.0;
  double zero_tolerance = 0.0;
  int zero_count = 0;
  int negative_count = 0;
  // True when the computed eigenvalues include every zero one (the highest
  // computed is above the tolerance) or every negative one (the highest is not
  // below minus the tolerance), or when all of them were computed.
  bool zero_count_complete = true;
  bool negative_count_complete = true;
  std::optional<int> lowest_nonzero_mode;  // 0-based index into the eigenvalues
  std::string verdict;
};

// `eigenvalues`: the lowest eigenvalues of the Hessian in ascending order, out
// of `dimension` (3N).
Certificate certify(double gradient_norm, double gradient_limit, double hessian_norm, const RigidBodyModes& rigid,
                    const std::vector<double>& eigenvalues, int dimension);

}  // namespace kelbrix
