#include "distributed/shared_truncated_cg.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kelbrix {

namespace {

// The one member of a solve on each process: its rows are its own atoms'
// entries; a sum is that of its rows, in row order, then the processes' in
// rank order.
class ProcessMember {
 public:
  explicit ProcessMember(const LocalHessianProduct& h) : h_(h), own_entries_(3 * h.owned()) {}

  IndexRange rows() const { return {0, static_cast<std::int64_t>(own_entries_)}; }
  template <class Term>
  double sum(double& running, Term&& term) {
    double partial = 0.0;
    for (std::size_t i = 0; i < own_entries_; ++i) partial += term(static_cast<std::int64_t>(i));
    running = h_.group().ordered_sum(partial);
    return running;
  }
  // d and q span every local row; the ghost rows of d are filled here.
  void multiply(double* d, double* q) { h_.multiply_own(d, q); }
  void precondition(const double*, double*) {
    throw std::logic_error("a shared solve is not preconditioned");
  }

 private:
  const LocalHessianProduct& h_;
  std::size_t own_entries_;
};

}  // namespace

double shared_quadratic_form(const LocalHessianProduct& h, const double* v, SharedCgWorkspace& work) {
  work.d.resize(3 * h.local_rows());
  work.q.resize(3 * h.local_rows());
  h.own_part(v, work.d.data());
  h.multiply_own(work.d.data(), work.q.data());
  ProcessMember member(h);
  double running = 0.0;
  return member.sum(running, [&](std::int64_t i) { return work.d[i] * work.q[i]; });
}

CgResult shared_truncated_cg(const LocalHessianProduct& h, const std::vector<double>& g, double delta, int m,
                             SharedCgWorkspace& work, std::vector<double>& s, CurvatureTest curvature) {
  const std::size_t own = 3 * h.owned();
  const std::size_t local = 3 * h.local_rows();
  for (std::vector<double>* v : {&work.x_old, &work.x_new, &work.r, &work.r_new}) v->assign(own, 0.0);
  work.d.assign(local, 0.0);
  work.q.assign(local, 0.0);
  ProcessMember member(h);
  SolveSums sums;
  h.own_part(g.data(), work.r.data());
  for (double& e : work.r) e = -e;
  std::copy(work.r.begin(), work.r.end(), work.d.begin());
  const double rr_start = member.sum(sums.rr, [&](std::int64_t i) { return work.r[i] * work.r[i]; });
  const double gamma = std::sqrt(rr_start);  // |g| = |r|, the same squares
  const CgVectors vectors{work.d.data(), work.q.data(), work.x_old.data(), work.x_new.data(),
                          work.r.data(), work.r_new.data(), nullptr};
  const SolveEnd end = cg_iterations(member, sums, vectors, gamma, rr_start, delta, m, curvature, false);
  // x_old holds the last iterate and x_new the one that ended the solve,
  // their vectors exchanged as often as the iterations did.
  const double* x = end.exchanged ? work.x_new.data() : work.x_old.data();
  const double* x_end = end.exchanged ? work.x_old.data() : work.x_new.data();
  std::vector<double> s_own(own);
  int iterations = end.k;
  if (end.exit == CgExit::fail) {
    std::copy(x, x + own, s_own.begin());
  } else if (end.exit == CgExit::step4) {
    std::copy(x_end, x_end + own, s_own.begin());
  } else {
    // s := x + tau d, with tau the larger root on the boundary of the ball.
    const double* d = work.d.data();
    const double dd = member.sum(sums.dd, [&](std::int64_t i) { return d[i] * d[i]; });
    const double xd = member.sum(sums.xx, [&](std::int64_t i) { return x[i] * d[i]; });
    const double xx = member.sum(sums.xx, [&](std::int64_t i) { return x[i] * x[i]; });
    const double tau = larger_root(dd, 2.0 * xd, xx - delta * delta);
    for (std::size_t i = 0; i < own; ++i) s_own[i] = x[i] + tau * d[i];
    iterations += 1;
  }
  h.to_whole(s_own.data(), s.data());
  return {end.exit, iterations};
}

}  // namespace kelbrix
