#pragma once

#include "forcefield/bonded_positions.h"
#include "forcefield/element_support.h"

namespace kelbrix {

// The four atoms i, j, k, l of a dihedral or improper, in element order, with
// their placed positions.
struct TorsionPositions {
  int atom[4] = {0, 0, 0, 0};
  Vec3 r[4];
};

// Atoms i, j, k, l of `terms` row `row` (dihedrals or impropers); atom j is the reference: i and k
// are placed against j, then l against the placed k.
void torsion_positions(const Table& terms, int row, int atom_count, const BondedPositions& positions,
                       TorsionPositions& torsion);

// phi = atan2((m x n) . u2, m . n), m = u1 x u2, n = u2 x u3, in (-pi, pi].
double torsion_angle(const TorsionPositions& torsion);

// The local frame of the element routine (docs/derivations.md derives the
// gradient and the Hessian of phi in these symbols): F = r_i - r_j, G = r_j - r_k,
// H = r_l - r_k, A = F x G, B = H x G, the plane normals nu1 = -A/|A| and
// nu2 = B/|B|, lever arms a1, a4, projections alpha, beta, the derivative
// vector b and the gradient of phi (T1^T b) over the 12 element coordinates.
struct TorsionFrame {
  Vec3 F, G, H, A, B;
  Vec3 nu1, nu2;
  double a1 = 0.0;
  double a4 = 0.0;
  double alpha = 0.0;
  double beta = 0.0;
  double b[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  double grad_phi[12] = {};
};

void torsion_frame(const TorsionPositions& torsion, TorsionFrame& frame);

// g_e = T1^T (E' b): E' times the gradient of phi.
void torsion_gradient(const TorsionFrame& frame, double dE, double g[12]);

// K_e = E'' g g^T + E' Hess(phi).
void torsion_block(const TorsionFrame& frame, double dE, double d2E, ElementBlock<12>& block);

// Energy and its first two derivatives with respect to phi.
struct TorsionLaw {
  double E = 0.0;
  double dE = 0.0;
  double d2E = 0.0;
};

// What the element routines of dihedrals and impropers leave for the driver.
struct TorsionElement {
  TorsionPositions torsion;
  TorsionFrame frame;
  double phi = 0.0;
  TorsionLaw law;
};

}  // namespace kelbrix
