#pragma once

// The iterations of the truncated CG solve, written once for whoever shares
// the work of one: the threads of a team, each its run of rows, or the
// processes of a distributed run, each the entries of its own atoms.  A
// member says how a sum over every row is made, how the product reaches its
// rows, and how the preconditioner is applied.

#include <cmath>
#include <cstdint>
#include <utility>

#include "model/molecular_system.h"
#include "parallel/thread_team.h"

namespace kelbrix {

// Curvature and residual thresholds: 1e-5 and 1e-3 rounded to single precision.
inline constexpr double cg_curvature_threshold = 9.999999747378752e-6;
inline constexpr double cg_residual_threshold = 0.0010000000474974513;

// The relative curvature test leaves when d.Hd <= this * |d| |Hd|: when the
// cosine of the angle between d and Hd is not clearly positive.  1e-10 stands
// far above the rounding of the dot products (about sqrt(n) 1e-16) and far
// below the cosine of any positive definite matrix whose condition number
// double precision can resolve (2 / sqrt(condition number) > 1e-8).
inline constexpr double cg_relative_curvature_threshold = 1e-10;

enum class CgExit {
  step2,  // curvature not clearly positive: step to the boundary
  step3,  // the iterate left the ball: step to the boundary
  step4,  // residual small enough
  fail,   // iteration limit reached
};

// The running sums of one solve, each shared by the members of its team.
struct SolveSums {
  double kappa = 0.0, dd = 0.0, qq = 0.0, xx = 0.0, rr = 0.0, rz = 0.0;
};

// With a preconditioner M, the squared M-norms of the iterate x and the
// direction d and their product x . M d, carried from iteration to iteration
// (the residual r is orthogonal to the iterates' space and to the earlier
// directions, so no product with M is needed):
//   x' . M x' = x . M x + 2 alpha x . M d + alpha^2 d . M d
//   x' . M d' = beta (x . M d + alpha d . M d)
//   d' . M d' = r' . z' + beta^2 d . M d
struct MetricNorms {
  double xx = 0.0, xd = 0.0, dd = 0.0;
};

// How the iterations of a solve ended, whether x_old, x_new and r, r_new
// were exchanged an odd number of times, and the M-norms at the end.
struct SolveEnd {
  CgExit exit = CgExit::fail;
  int k = 0;
  bool exchanged = false;
  MetricNorms metric;
};

// The vectors of one solve.  On entry x_old = 0, r = -g, and without a
// preconditioner d = r; z serves only with one.
struct CgVectors {
  double* d;
  double* q;
  double* x_old;
  double* x_new;
  double* r;
  double* r_new;
  double* z;
};

// The iterations on the rows of `member`, at most m, from r . r = rr_start
// (gamma = |g|).  A member gives:
//   IndexRange rows()                   the rows it updates
//   double sum(double& running, term)   term(i) summed over every row of every
//                                       member in row order, the same on all
//   void multiply(const double* d, double* q)   its rows of q := H d, once
//                                       every member's rows of d are in place
//   void precondition(const double* r, double* z)   z := M^-1 r
template <class Member>
SolveEnd cg_iterations(Member& member, SolveSums& sums, CgVectors v, double gamma, double rr_start, double delta,
                       int m, CurvatureTest curvature, bool preconditioned) {
  const IndexRange rows = member.rows();
  auto sum = [&](double& running, auto&& term) { return member.sum(running, term); };
  double* d = v.d;
  double* q = v.q;
  double* z = v.z;
  double* x_old = v.x_old;
  double* x_new = v.x_new;
  double* r = v.r;
  double* r_new = v.r_new;
  double rz = rr_start;  // r . z
  MetricNorms metric;
  if (preconditioned) {
    member.precondition(r, z);
    for (std::int64_t i = rows.first; i < rows.last; ++i) d[i] = z[i];
    rz = sum(sums.rz, [&](std::int64_t i) { return r[i] * z[i]; });
    metric.dd = rz;
  }
  SolveEnd end;
  for (int t = 1;; ++t) {
    if (t > m) {
      end.exit = CgExit::fail;
      break;
    }
    member.multiply(d, q);
    const double kappa = sum(sums.kappa, [&](std::int64_t i) { return d[i] * q[i]; });
    // Curvature not clearly positive along d?  The relative test compares
    // kappa with |d| |q|, taken as two roots so that the product cannot
    // overflow where the squares would.
    bool curvature_ends;
    if (curvature == CurvatureTest::absolute) {
      curvature_ends = kappa <= cg_curvature_threshold;
    } else {
      const double dd = sum(sums.dd, [&](std::int64_t i) { return d[i] * d[i]; });
      const double qq = sum(sums.qq, [&](std::int64_t i) { return q[i] * q[i]; });
      curvature_ends = kappa <= cg_relative_curvature_threshold * (std::sqrt(dd) * std::sqrt(qq));
    }
    if (curvature_ends) {
      end.exit = CgExit::step2;
      break;
    }

    const double alpha = rz / kappa;
    for (std::int64_t i = rows.first; i < rows.last; ++i) x_new[i] = x_old[i] + alpha * d[i];
    double xx;  // the squared norm of x_new, in M when preconditioned
    if (preconditioned) {
      xx = metric.xx + 2.0 * alpha * metric.xd + alpha * alpha * metric.dd;
    } else {
      xx = sum(sums.xx, [&](std::int64_t i) { return x_new[i] * x_new[i]; });
    }
    if (std::sqrt(xx) >= delta) {
      end.exit = CgExit::step3;
      break;
    }

    for (std::int64_t i = rows.first; i < rows.last; ++i) r_new[i] = r[i] - alpha * q[i];
    const double rr = sum(sums.rr, [&](std::int64_t i) { return r_new[i] * r_new[i]; });
    if (std::sqrt(rr) / gamma <= cg_residual_threshold) {
      end.exit = CgExit::step4;
      break;
    }

    double rz_new = rr;
    if (preconditioned) {
      member.precondition(r_new, z);
      rz_new = sum(sums.rz, [&](std::int64_t i) { return r_new[i] * z[i]; });
    }
    const double beta = rz_new / rz;  // (r_new . z_new) / (r . z)
    const double* z_new = preconditioned ? z : r_new;
    for (std::int64_t i = rows.first; i < rows.last; ++i) d[i] = z_new[i] + beta * d[i];
    if (preconditioned) {
      metric.xd = beta * (metric.xd + alpha * metric.dd);
      metric.dd = rz_new + beta * beta * metric.dd;
      metric.xx = xx;
    }
    ++end.k;
    std::swap(x_old, x_new);
    std::swap(r, r_new);
    end.exchanged = !end.exchanged;
    rz = rz_new;
  }
  end.metric = metric;
  return end;
}

// The larger root of a tau^2 + b tau + c = 0 (a > 0, c <= 0).
double larger_root(double a, double b, double c);

}  // namespace kelbrix
