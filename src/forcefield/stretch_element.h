#pragma once

#include "forcefield/element_support.h"
#include "forcefield/vec3.h"

namespace kelbrix {

// What bonds and pairs share: two atoms whose energy depends on their distance r.
// e = -d / r points from atom i towards atom j; dE and d2E are E' and E''.
struct StretchElement {
  int i = 0;
  int j = 0;
  double r = 0.0;
  Vec3 e;
  double dE = 0.0;
  double d2E = 0.0;
};

// The element block K_e = T^T k T + E' G is [[M, -M], [-M, M]] (blocks of
// atoms i, j) with M = E'' e e^T + (E'/r)(I - e e^T); M(a, b) = m[a][b].
inline void stretch_matrix(const StretchElement& s, double (&m)[3][3]) {
  const double e[3] = {s.e.x, s.e.y, s.e.z};
  const double inv_r = 1.0 / s.r;
  for (int b = 0; b < 3; ++b) {
    for (int a = 0; a < 3; ++a) {
      const double projector = (a == b ? 1.0 : 0.0) - e[a] * e[b];
      m[a][b] = e[a] * (s.d2E * e[b]) + s.dE * (inv_r * projector);
    }
  }
}

// g_e = T^T q with the local force q = (-E', E'): -E' e at atom i, +E' e at atom j.
inline void stretch_gradient(const StretchElement& s, double g[6]) {
  const Vec3 gi = s.e * -s.dE;
  const Vec3 gj = s.e * s.dE;
  g[0] = gi.x;
  g[1] = gi.y;
  g[2] = gi.z;
  g[3] = gj.x;
  g[4] = gj.y;
  g[5] = gj.z;
}

}  // namespace kelbrix
