#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelbrix {

// The cut-off test of one atom a against a run of others b, with a shift that
// is the same for the whole run: d = (a - b) - L s per axis (L s given), then
// rc^2 >= dx^2 + dy^2 + dz^2 summed left to right, the arithmetic of the
// builders.  Writes the indices base + k of the members k that pass to
// `passing` and returns how many; `passing` needs room for count + 1 entries.
// Two members at a time in vector registers, and the passing ones written
// without a branch, since about one pair in seven passes.
inline std::size_t pass_cutoff(const double a[3], const double* __restrict xb,
                               const double* __restrict yb, const double* __restrict zb,
                               std::size_t count, const double ls[3], double rc2,
                               std::uint32_t base, std::uint32_t* __restrict passing) {
  std::size_t found = 0;
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128d xa = _mm_set1_pd(a[0]), ya = _mm_set1_pd(a[1]), za = _mm_set1_pd(a[2]);
  const __m128d lx = _mm_set1_pd(ls[0]), ly = _mm_set1_pd(ls[1]), lz = _mm_set1_pd(ls[2]);
  const __m128d limit = _mm_set1_pd(rc2);
  for (; k + 2 <= count; k += 2) {
    const __m128d dx = _mm_sub_pd(_mm_sub_pd(xa, _mm_loadu_pd(xb + k)), lx);
    const __m128d dy = _mm_sub_pd(_mm_sub_pd(ya, _mm_loadu_pd(yb + k)), ly);
    const __m128d dz = _mm_sub_pd(_mm_sub_pd(za, _mm_loadu_pd(zb + k)), lz);
    const __m128d r2 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)),
                                  _mm_mul_pd(dz, dz));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_pd(_mm_cmpge_pd(limit, r2)));
    // Left-packed: the first passing index, then the second.
    const auto at = static_cast<std::uint32_t>(base + k);
    passing[found] = at + (mask == 2u ? 1u : 0u);
    passing[found + 1] = at + 1u;
    found += (mask & 1u) + (mask >> 1);
  }
#endif
  for (; k < count; ++k) {
    const double dx = (a[0] - xb[k]) - ls[0];
    const double dy = (a[1] - yb[k]) - ls[1];
    const double dz = (a[2] - zb[k]) - ls[2];
    passing[found] = static_cast<std::uint32_t>(base + k);
    found += static_cast<std::size_t>(rc2 >= dx * dx + dy * dy + dz * dz);
  }
  return found;
}

}  // namespace kelbrix
