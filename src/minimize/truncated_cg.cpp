#include "minimize/truncated_cg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "parallel/thread_team.h"

namespace kelbrix {

CgWorkspace::CgWorkspace(int n)
    : d(n), r(n), r_new(n), x_old(n), x_new(n), q(n) {}

double dot_product(int n, const double* x, const double* y) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += x[i] * y[i];
  return sum;
}

namespace {

bool all_finite(int n, const double* v) {
  bool finite = true;
  for (int i = 0; i < n; ++i) finite &= std::isfinite(v[i]);
  return finite;
}

// Part `index` of `parts` runs of rows holding nearly equal numbers of entries.
IndexRange row_part(const CompressedRows& h, int parts, int index) {
  const std::int64_t* start = h.csr_row_start.data();
  const std::int64_t entries = start[h.n];
  auto first_row_from = [&](int part) -> std::int64_t {
    if (part >= parts) return h.n;
    const std::int64_t target = entries / parts * part + entries % parts * part / parts;
    return std::lower_bound(start, start + h.n, target) - start;
  };
  return {first_row_from(index), first_row_from(index + 1)};
}

// The first rows of `parts` runs of rows that share the work of a product
// evenly, the last run ending at n.  In units of one entry read once, a run
// [b, e) costs: 2 for each of its entries whose column lies in the run (added
// into two entries of y), 1 for each beyond (into its own row's only), and 2
// for each entry of the rows before b in the columns from b on, which it walks
// and adds into its own entries: S(b) = start[b] - column_start[b] of them.
// The entries of the run beyond e are taken as S(e) - S(b), exact for two
// runs.  Finds the least cost that lets every run stay within it.
std::vector<std::int64_t> balanced_row_parts(const CompressedRows& h, int parts) {
  const std::int64_t* start = h.csr_row_start.data();
  const std::int64_t* column_start = h.column_start.data();
  const std::int64_t n = h.n;
  const auto walked = [&](std::int64_t b) { return start[b] - column_start[b]; };
  const auto cost = [&](std::int64_t b, std::int64_t e) {
    return 2 * (start[e] - start[b]) - std::max<std::int64_t>(0, walked(e) - walked(b)) + 2 * walked(b);
  };
  std::vector<std::int64_t> first(static_cast<std::size_t>(parts) + 1, n);
  auto fits = [&](std::int64_t most) {
    std::int64_t b = 0;
    for (int part = 0; part < parts; ++part) {
      first[static_cast<std::size_t>(part)] = b;
      // The cost grows with e: the last e in (b, n] whose run stays within `most`.
      std::int64_t low = b, high = n;
      while (low < high) {
        const std::int64_t middle = low + (high - low + 1) / 2;
        if (cost(b, middle) <= most) {
          low = middle;
        } else {
          high = middle - 1;
        }
      }
      if (low >= n) {
        for (int rest = part + 1; rest <= parts; ++rest) first[static_cast<std::size_t>(rest)] = n;
        return true;
      }
      if (low == b) return false;
      b = low;
    }
    return false;
  };
  std::int64_t low = 0, high = 4 * start[n] + n;
  while (low < high) {
    const std::int64_t middle = low + (high - low) / 2;
    if (fits(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  fits(low);
  return first;
}

// Entries y[rows.first .. rows.last) of y := H v.  Entry j of the product is
// one running sum that starts at 0 and adds, in this order, a_ij v_i for the
// rows i < j that hold column j, in increasing i; then a_jj v_j; then a_jk v_k
// along row j.  The rows above `rows` hold only a few entries in its columns
// (their columns ascend, so those come last but for the columns of later
// parts); they are added first, then the rows of the part scatter into the
// entries of the part and gather their own.  With SkipZeros, off-diagonal
// entries equal to 0 are passed over.
template <bool SkipZeros>
void multiply_rows(const CompressedRows& h, const double* v, double* y, IndexRange rows) {
  const std::int64_t* start = h.csr_row_start.data();
  const std::int32_t* column = h.csr_column.data();
  const double* value = h.csr_value.data();
  const auto first = static_cast<std::int32_t>(rows.first);
  const auto last = static_cast<std::int32_t>(rows.last);
  for (std::int32_t j = first; j < last; ++j) y[j] = 0.0;
  for (std::int32_t i = 0; i < first; ++i) {
    const std::int64_t row_first = start[i] + 1;  // after the diagonal
    std::int64_t p = start[i + 1];
    while (p > row_first && column[p - 1] >= first) --p;
    const double vi = v[i];
    for (; p < start[i + 1] && column[p] < last; ++p) {
      const double a = value[p];
      if (SkipZeros && a == 0.0) continue;
      y[column[p]] += a * vi;
    }
  }
  for (std::int32_t i = first; i < last; ++i) {
    std::int64_t p = start[i];
    const std::int64_t end = start[i + 1];
    const double vi = v[i];
    double yi = y[i];
    if (p < end) yi += value[p++] * vi;  // the diagonal, zero or not
    for (; p < end && column[p] < last; ++p) {
      const std::int32_t j = column[p];
      const double a = value[p];
      if (SkipZeros && a == 0.0) continue;
      yi += a * v[j];
      y[j] += a * vi;
    }
    for (; p < end; ++p) {
      const double a = value[p];
      if (SkipZeros && a == 0.0) continue;
      yi += a * v[column[p]];
    }
    y[i] = yi;
  }
}

}  // namespace

// An off-diagonal 0 adds +0 or -0 to a sum that started at +0, which changes
// no sum, as long as v is finite; with an infinite or NaN entry in v it would
// add NaN (0 x Inf), so then the zeros are passed over: the product is that of
// the rows without them.
double hessian_product_dot(const CompressedRows& h, const double* v, double* y) {
  const int n = h.n;
  const bool finite = all_finite(n, v);
  ThreadTeam& team = team_for(h.csr_row_start.empty() ? 0 : h.csr_row_start.back());
  const bool balanced = team.size() > 1 && h.column_start.size() == static_cast<std::size_t>(n) + 1;
  const std::vector<std::int64_t> first = balanced ? balanced_row_parts(h, team.size()) : std::vector<std::int64_t>{};
  team.run([&](int member) {
    const IndexRange rows = balanced ? IndexRange{first[static_cast<std::size_t>(member)],
                                                  first[static_cast<std::size_t>(member) + 1]}
                                     : row_part(h, team.size(), member);
    if (finite) {
      multiply_rows<false>(h, v, y, rows);
    } else {
      multiply_rows<true>(h, v, y, rows);
    }
  });
  return dot_product(n, v, y);
}

void hessian_product(const CompressedRows& h, const double* v, double* y) {
  hessian_product_dot(h, v, y);
}

double boundary_root(int n, const double* x, const double* d, double delta) {
  const double a = dot_product(n, d, d);
  const double b = 2.0 * dot_product(n, x, d);
  const double c = dot_product(n, x, x) - delta * delta;
  const double root = std::sqrt(b * b - 4.0 * a * c);
  return std::max((root - b) / (2.0 * a), -(b + root) / (2.0 * a));
}

namespace {

// s := x + tau d, with tau the boundary root.
void step_to_boundary(int n, const double* x, const double* d, double delta, double* s) {
  const double tau = boundary_root(n, x, d, delta);
  for (int i = 0; i < n; ++i) s[i] = x[i] + tau * d[i];
}

// True when the curvature kappa = d.q (q = Hd) is not clearly positive.  The
// relative test compares it with |d| |q|, taken as two roots so that the
// product cannot overflow where the squares would.
bool curvature_ends_solve(double kappa, int n, const double* d, const double* q, CurvatureTest test) {
  if (test == CurvatureTest::absolute) return kappa <= cg_curvature_threshold;
  const double scale = std::sqrt(dot_product(n, d, d)) * std::sqrt(dot_product(n, q, q));
  return kappa <= cg_relative_curvature_threshold * scale;
}

}  // namespace

CgResult truncated_cg(const CompressedRows& h, const std::vector<double>& g, double delta, int m,
                      CgWorkspace& work, std::vector<double>& s, CurvatureTest curvature) {
  const int n = static_cast<int>(g.size());
  if (h.n != n || static_cast<int>(s.size()) != n || static_cast<int>(work.d.size()) != n) {
    throw std::invalid_argument("truncated_cg: Hessian, gradient, step and workspace sizes differ");
  }
  const double gamma = std::sqrt(dot_product(n, g.data(), g.data()));
  double* d = work.d.data();
  double* q = work.q.data();
  std::fill(work.x_old.begin(), work.x_old.end(), 0.0);
  for (int i = 0; i < n; ++i) work.r[i] = -g[i];
  std::copy(work.r.begin(), work.r.end(), work.d.begin());
  double rz = dot_product(n, work.r.data(), work.r.data());  // r . z with z = r
  int k = 0;

  for (int t = 1;; ++t) {
    if (t > m) {
      // x_old holds the last iterate (x_new of the finished iteration, or 0).
      std::copy(work.x_old.begin(), work.x_old.end(), s.begin());
      return {CgExit::fail, k};
    }
    const double kappa = hessian_product_dot(h, d, q);
    if (curvature_ends_solve(kappa, n, d, q, curvature)) break;

    const double alpha = rz / kappa;
    const double* x_old = work.x_old.data();
    double* x_new = work.x_new.data();
    double xx = 0.0;
    for (int i = 0; i < n; ++i) {
      x_new[i] = x_old[i] + alpha * d[i];
      xx += x_new[i] * x_new[i];
    }
    if (std::sqrt(xx) >= delta) {
      step_to_boundary(n, x_old, d, delta, s.data());
      return {CgExit::step3, k + 1};
    }

    const double* r = work.r.data();
    double* r_new = work.r_new.data();
    double rr = 0.0;
    for (int i = 0; i < n; ++i) {
      r_new[i] = r[i] - alpha * q[i];
      rr += r_new[i] * r_new[i];
    }
    if (std::sqrt(rr) / gamma <= cg_residual_threshold) {
      std::copy(work.x_new.begin(), work.x_new.end(), s.begin());
      return {CgExit::step4, k};
    }

    const double beta = rr / rz;  // (r_new . z_new) / (r . z)
    for (int i = 0; i < n; ++i) d[i] = r_new[i] + beta * d[i];
    ++k;
    std::swap(work.x_old, work.x_new);
    std::swap(work.r, work.r_new);
    rz = rr;
  }

  // Curvature not clearly positive along d.
  step_to_boundary(n, work.x_old.data(), d, delta, s.data());
  return {CgExit::step2, k + 1};
}

}  // namespace kelbrix
