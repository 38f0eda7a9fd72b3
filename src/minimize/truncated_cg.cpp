#include "minimize/truncated_cg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "hessian/block_product.h"
#include "parallel/thread_team.h"

namespace kelbrix {

CgWorkspace::CgWorkspace(int n) { fit_solver(n); }

double dot_product(int n, const double* x, const double* y) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += x[i] * y[i];
  return sum;
}

namespace {

bool all_finite(IndexRange rows, const double* v) {
  bool finite = true;
  for (std::int64_t i = rows.first; i < rows.last; ++i) finite &= std::isfinite(v[i]);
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

// Row i, which lies before `rows`, adds its entries in the columns of `rows`,
// in increasing column.  With SkipZeros, off-diagonal entries equal to 0 are
// passed over.
template <bool SkipZeros>
inline void add_row_before(const CompressedRows& h, const double* v, double* y, std::int32_t i, IndexRange rows) {
  const std::int64_t* start = h.csr_row_start.data();
  const std::int32_t* column = h.csr_column.data();
  const double* value = h.csr_value.data();
  const std::int64_t row_first = start[i] + 1;  // after the diagonal
  std::int64_t p = start[i + 1];
  while (p > row_first && column[p - 1] >= rows.first) --p;
  const double vi = v[i];
  for (; p < start[i + 1] && column[p] < rows.last; ++p) {
    const double a = value[p];
    if (SkipZeros && a == 0.0) continue;
    y[column[p]] += a * vi;
  }
}

// The rows before `rows` add their entries in its columns, in increasing row.
template <bool SkipZeros>
void add_rows_before(const CompressedRows& h, const double* v, double* y, IndexRange rows) {
  for (std::int32_t i = 0; i < rows.first; ++i) add_row_before<SkipZeros>(h, v, y, i, rows);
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
  add_rows_before<SkipZeros>(h, v, y, rows);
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

// The rows that each member of `team` multiplies (and, in the solver,
// updates): for block rows, the rows of runs of atoms that share the work
// evenly; for scalar rows, runs of nearly equal numbers of entries.
std::vector<IndexRange> member_rows(SymmetricMatrixRef h, ThreadTeam& team) {
  const int parts = team.size();
  std::vector<IndexRange> rows(static_cast<std::size_t>(parts));
  if (h.op()) {
    rows[0] = {0, h.n()};  // a team of one (entry_count)
  } else if (h.blocks()) {
    const std::vector<IndexRange> atoms = block_row_parts(*h.blocks(), parts);
    for (int member = 0; member < parts; ++member) {
      const IndexRange run = atoms[static_cast<std::size_t>(member)];
      rows[static_cast<std::size_t>(member)] = {3 * run.first, 3 * run.last};
    }
  } else {
    for (int member = 0; member < parts; ++member) rows[static_cast<std::size_t>(member)] = row_part(*h.rows(), parts, member);
  }
  return rows;
}

// Entries `rows` of y := H v, given whether every entry of v is finite.  An
// off-diagonal 0 adds +0 or -0 to a sum that started at +0, which changes no
// sum, as long as v is finite; with an infinite or NaN entry in v it would add
// NaN (0 x Inf), so then the zeros are passed over: the product is that of the
// rows without them.  The one product of the solver and of the engine's
// predicted reduction (hessian_product_dot): a further term of the Hessian
// belongs here, so that both see the same matrix.
void multiply_part(SymmetricMatrixRef h, const double* v, double* y, IndexRange rows, bool finite) {
  if (h.op()) {
    h.op()->multiply(v, y);  // whole: `rows` are all of them
  } else if (h.blocks()) {
    multiply_block_rows(*h.blocks(), v, y, {rows.first / 3, rows.last / 3}, !finite);
  } else if (finite) {
    multiply_rows<false>(*h.rows(), v, y, rows);
  } else {
    multiply_rows<true>(*h.rows(), v, y, rows);
  }
}

ThreadTeam& team_for_product(SymmetricMatrixRef h) { return team_for(h.entry_count()); }

}  // namespace

std::int64_t SymmetricMatrixRef::entry_count() const {
  if (operator_) return 0;
  if (blocks_) return blocks_->entry_count();
  return rows_->csr_row_start.empty() ? 0 : rows_->csr_row_start.back();
}

double hessian_product_dot(SymmetricMatrixRef h, const double* v, double* y, const HessianAddend* addend) {
  const int n = h.n();
  const bool finite = all_finite({0, n}, v);
  ThreadTeam& team = team_for_product(h);
  const std::vector<IndexRange> rows = member_rows(h, team);
  team.run([&](int member) {
    multiply_part(h, v, y, rows[static_cast<std::size_t>(member)], finite);
    if (addend) (*addend)(team, member, v, y, rows[static_cast<std::size_t>(member)]);
  });
  return dot_product(n, v, y);
}

double hessian_quadratic_form(SymmetricMatrixRef h, const double* v, CgWorkspace& work,
                              const HessianAddend* addend) {
  if (h.op() && !addend) {
    if (const std::optional<double> form = h.op()->quadratic_form(v)) return *form;
  }
  work.fit_product(h.n());
  return hessian_product_dot(h, v, work.q.data(), addend);
}

void hessian_product(SymmetricMatrixRef h, const double* v, double* y) {
  hessian_product_dot(h, v, y);
}

double boundary_root(int n, const double* x, const double* d, double delta) {
  return larger_root(dot_product(n, d, d), 2.0 * dot_product(n, x, d), dot_product(n, x, x) - delta * delta);
}

double larger_root(double a, double b, double c) {
  const double root = std::sqrt(b * b - 4.0 * a * c);
  return std::max((root - b) / (2.0 * a), -(b + root) / (2.0 * a));
}

namespace {

// A sum of term(i) over all rows in increasing i, with the rows shared among
// the members of `team`: member after member adds the terms of its own rows
// onto the running value the one before left in `running`, so the total has
// the bits of the one-thread sum.  Called by every member; returns the total.
// The next sum kept in the same `running` must follow a further barrier.
template <class Term>
double sum_in_row_order(ThreadTeam& team, int member, IndexRange rows, double& running, Term&& term) {
  for (int turn = 0; turn < team.size(); ++turn) {
    if (turn == member) {
      double sum = turn == 0 ? 0.0 : running;
      for (std::int64_t i = rows.first; i < rows.last; ++i) sum += term(i);
      running = sum;
    }
    team.barrier();
  }
  return running;
}

// z := M^-1 r on the team: each member solves its molecules once every
// entry of r is in place, and all wait until every entry of z is.
void precondition(ThreadTeam& team, int member, const BondedPreconditioner& m, const double* r, double* z) {
  team.barrier();
  m.solve_part(member, team.size(), r, z);
  team.barrier();
}

// A thread of the team that solves: its rows of every vector, sums added
// member after member in row order (sum_in_row_order), so every number is
// the one of a one-thread solve; each thread's vector entries stay in its
// own caches.
class TeamMember {
 public:
  TeamMember(ThreadTeam& team, int member, SymmetricMatrixRef h, IndexRange rows, std::vector<char>& part_finite,
             const BondedPreconditioner* preconditioner, const HessianAddend* addend)
      : team_(team), member_(member), h_(h), rows_(rows), part_finite_(part_finite),
        preconditioner_(preconditioner), addend_(addend) {}

  IndexRange rows() const { return rows_; }
  template <class Term>
  double sum(double& running, Term&& term) {
    return sum_in_row_order(team_, member_, rows_, running, term);
  }
  void multiply(const double* d, double* q) {
    part_finite_[static_cast<std::size_t>(member_)] = all_finite(rows_, d);
    team_.barrier();  // every entry of d is in place
    const bool finite = std::all_of(part_finite_.begin(), part_finite_.end(), [](char f) { return f != 0; });
    multiply_part(h_, d, q, rows_, finite);
    if (addend_) (*addend_)(team_, member_, d, q, rows_);
  }
  void precondition(const double* r, double* z) {
    kelbrix::precondition(team_, member_, *preconditioner_, r, z);
  }

 private:
  ThreadTeam& team_;
  int member_;
  SymmetricMatrixRef h_;
  IndexRange rows_;
  std::vector<char>& part_finite_;
  const BondedPreconditioner* preconditioner_;
  const HessianAddend* addend_;
};

}  // namespace

void CgWorkspace::fit_solver(int n) {
  for (std::vector<double>* v : {&d, &r, &r_new, &x_old, &x_new}) v->resize(static_cast<std::size_t>(n));
  fit_product(n);
}

void CgWorkspace::fit_product(int n) { q.resize(static_cast<std::size_t>(n)); }

// The iterations run on a team of threads, each updating the entries of the
// rows it multiplies (TeamMember).  Without a preconditioner each
// preconditioned residual z is its residual r itself.
CgResult truncated_cg(SymmetricMatrixRef h, const std::vector<double>& g, double delta, int m,
                      CgWorkspace& work, std::vector<double>& s, CurvatureTest curvature,
                      const BondedPreconditioner* preconditioner, const HessianAddend* addend) {
  const int n = static_cast<int>(g.size());
  if (h.n() != n || static_cast<int>(s.size()) != n) {
    throw std::invalid_argument("truncated_cg: Hessian, gradient and step sizes differ");
  }
  if (h.op() && !preconditioner && !addend) {
    if (const std::optional<CgResult> solved = h.op()->truncated_cg(g, delta, m, s, curvature)) return *solved;
  }
  work.fit_solver(n);
  const double gamma = std::sqrt(dot_product(n, g.data(), g.data()));
  double* d = work.d.data();
  std::fill(work.x_old.begin(), work.x_old.end(), 0.0);
  for (int i = 0; i < n; ++i) work.r[i] = -g[i];
  if (preconditioner) work.z.resize(static_cast<std::size_t>(n));
  if (!preconditioner) std::copy(work.r.begin(), work.r.end(), work.d.begin());
  const double rr_start = dot_product(n, work.r.data(), work.r.data());

  ThreadTeam& team = team_for_product(h);
  const std::vector<IndexRange> parts =
      n == 0 ? std::vector<IndexRange>{IndexRange{}} : member_rows(h, team);
  std::vector<char> part_finite(parts.size());
  const CgVectors vectors{d,          work.q.data(),     work.x_old.data(), work.x_new.data(),
                          work.r.data(), work.r_new.data(), preconditioner ? work.z.data() : nullptr};
  SolveSums sums;
  SolveEnd end;
  team.run([&](int member) {
    TeamMember solver(team, member, h, parts[static_cast<std::size_t>(member)], part_finite, preconditioner, addend);
    const SolveEnd mine =
        cg_iterations(solver, sums, vectors, gamma, rr_start, delta, m, curvature, preconditioner != nullptr);
    if (member == 0) end = mine;
  });
  if (end.exchanged) {
    std::swap(work.x_old, work.x_new);
    std::swap(work.r, work.r_new);
  }

  switch (end.exit) {
    case CgExit::fail:
      // x_old holds the last iterate (x_new of the finished iteration, or 0).
      std::copy(work.x_old.begin(), work.x_old.end(), s.begin());
      return {CgExit::fail, end.k};
    case CgExit::step4:
      std::copy(work.x_new.begin(), work.x_new.end(), s.begin());
      return {CgExit::step4, end.k};
    case CgExit::step2:  // curvature not clearly positive along d
    case CgExit::step3:  // the iterate left the ball
      break;
  }
  // s := x + tau d, with tau the larger root on the boundary of the ball.
  const double* x = work.x_old.data();
  const MetricNorms& e = end.metric;
  const double tau = preconditioner ? larger_root(e.dd, 2.0 * e.xd, e.xx - delta * delta)
                                    : boundary_root(n, x, d, delta);
  for (int i = 0; i < n; ++i) s[i] = x[i] + tau * d[i];
  return {end.exit, end.k + 1};
}

}  // namespace kelbrix
