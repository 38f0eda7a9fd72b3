#include "forcefield/torsion_geometry.h"

#include <cmath>

namespace kelbrix {

namespace {

// Dihedrals and impropers keep their four atoms in the same columns.
static_assert(dihedral_column::first_atom == improper_column::first_atom);
constexpr int first_atom_column = dihedral_column::first_atom;

}  // namespace

void torsion_positions(const Table& terms, int row, int atom_count, const BondedPositions& positions,
                       TorsionPositions& torsion) {
  for (int a = 0; a < 4; ++a) torsion.atom[a] = atom_id(terms, row, first_atom_column + a, atom_count);
  const Vec3 rj = positions.at(torsion.atom[1]);
  const Vec3 ri = positions.placed_against(positions.at(torsion.atom[0]), rj);
  const Vec3 rk = positions.placed_against(positions.at(torsion.atom[2]), rj);
  const Vec3 rl = positions.placed_against(positions.at(torsion.atom[3]), rk);
  torsion.r[0] = ri;
  torsion.r[1] = rj;
  torsion.r[2] = rk;
  torsion.r[3] = rl;
}

double torsion_angle(const TorsionPositions& t) {
  const Vec3 u1 = unit(t.r[1] - t.r[0]);
  const Vec3 u2 = unit(t.r[2] - t.r[1]);
  const Vec3 u3 = unit(t.r[3] - t.r[2]);
  const Vec3 m = cross(u1, u2);
  const Vec3 n = cross(u2, u3);
  return std::atan2(dot(cross(m, n), u2), dot(m, n));
}

void torsion_frame(const TorsionPositions& t, TorsionFrame& f) {
  f.F = t.r[0] - t.r[1];
  f.G = t.r[1] - t.r[2];
  f.H = t.r[3] - t.r[2];
  f.A = cross(f.F, f.G);
  f.B = cross(f.H, f.G);
  f.nu1 = -f.A / norm(f.A);
  f.nu2 = f.B / norm(f.B);

  const double g2 = dot(f.G, f.G);
  const double g_length = std::sqrt(g2);
  const double p1 = dot(f.F, f.G) / g_length;  // projections on the line j-k
  const double p4 = dot(f.H, f.G) / g_length;
  f.a1 = std::sqrt(dot(f.F, f.F) - p1 * p1);
  f.a4 = std::sqrt(dot(f.H, f.H) - p4 * p4);
  f.alpha = dot(f.F, f.G) / g2;
  f.beta = dot(f.H, f.G) / g2;

  f.b[0] = 1.0 / f.a1;
  f.b[1] = -(1.0 + f.alpha) / f.a1;
  f.b[2] = f.alpha / f.a1;
  f.b[3] = 1.0 / f.a4;
  f.b[4] = -f.beta / f.a4;
  f.b[5] = -(1.0 - f.beta) / f.a4;
  torsion_gradient(f, 1.0, f.grad_phi);
}

void torsion_gradient(const TorsionFrame& f, double dE, double g[12]) {
  double q[6];
  for (int r = 0; r < 6; ++r) q[r] = dE * f.b[r];
  // T1 rows: nu1 on i, j, k; nu2 on l, j, k.
  const Vec3 pieces[4] = {f.nu1 * q[0], f.nu1 * q[1] + f.nu2 * q[4], f.nu1 * q[2] + f.nu2 * q[5],
                          f.nu2 * q[3]};
  for (int atom = 0; atom < 4; ++atom) {
    g[3 * atom] = pieces[atom].x;
    g[3 * atom + 1] = pieces[atom].y;
    g[3 * atom + 2] = pieces[atom].z;
  }
}

namespace {

// Derivatives of F, G, H with respect to atoms i, j, k, l.
constexpr double dF[4] = {1.0, -1.0, 0.0, 0.0};
constexpr double dG[4] = {0.0, 1.0, -1.0, 0.0};
constexpr double dH[4] = {0.0, 0.0, -1.0, 1.0};

// hessian[X][Y] = d g_X / d r_Y, the closed form of the Hessian of phi.
void phi_hessian(const TorsionFrame& f, Mat3 hessian[4][4]) {
  const double g2 = dot(f.G, f.G);
  const double g_length = std::sqrt(g2);
  const double a2 = dot(f.A, f.A);
  const double b2 = dot(f.B, f.B);
  const Vec3 gi = -(g_length / a2) * f.A;
  const Vec3 gl = (g_length / b2) * f.B;

  const Mat3 PA = identity3() - (2.0 / a2) * outer(f.A, f.A);
  const Mat3 PB = identity3() - (2.0 / b2) * outer(f.B, f.B);
  const Vec3 g_unit = f.G / g_length;
  const Mat3 gi_F = (g_length / a2) * (PA * cross_matrix(f.G));
  const Mat3 gi_G = -1.0 * outer(f.A / a2, g_unit) - (g_length / a2) * (PA * cross_matrix(f.F));
  const Mat3 gl_H = -(g_length / b2) * (PB * cross_matrix(f.G));
  const Mat3 gl_G = outer(f.B / b2, g_unit) + (g_length / b2) * (PB * cross_matrix(f.H));
  const Vec3 alpha_F = f.G / g2;
  const Vec3 alpha_G = (f.F - 2.0 * f.alpha * f.G) / g2;
  const Vec3 beta_H = f.G / g2;
  const Vec3 beta_G = (f.H - 2.0 * f.beta * f.G) / g2;

  for (int Y = 0; Y < 4; ++Y) {
    const Mat3 dgi = dF[Y] * gi_F + dG[Y] * gi_G;
    const Mat3 dgl = dG[Y] * gl_G + dH[Y] * gl_H;
    const Vec3 dalpha = dF[Y] * alpha_F + dG[Y] * alpha_G;
    const Vec3 dbeta = dG[Y] * beta_G + dH[Y] * beta_H;
    const Mat3 gi_dalpha = outer(gi, dalpha);
    const Mat3 gl_dbeta = outer(gl, dbeta);
    hessian[0][Y] = dgi;
    hessian[1][Y] = -(1.0 + f.alpha) * dgi - gi_dalpha - f.beta * dgl - gl_dbeta;
    hessian[2][Y] = f.alpha * dgi + gi_dalpha - (1.0 - f.beta) * dgl + gl_dbeta;
    hessian[3][Y] = dgl;
  }
}

}  // namespace

void torsion_block(const TorsionFrame& f, double dE, double d2E, ElementBlock<12>& block) {
  Mat3 hessian[4][4];
  phi_hessian(f, hessian);
  const double* g = f.grad_phi;
  for (int X = 0; X < 4; ++X)
    for (int Y = 0; Y < 4; ++Y)
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
          const int row = 3 * X + a;
          const int column = 3 * Y + b;
          block(row, column) = (d2E * g[row]) * g[column] + dE * hessian[X][Y].m[a][b];
        }
}

}  // namespace kelbrix
