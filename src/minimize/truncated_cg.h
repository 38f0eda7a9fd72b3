#pragma once

// The inner solver of the trust-region engine: truncated conjugate gradients on
// the block rows of the Hessian (or the compressed rows of any symmetric
// matrix), and the matrix-vector product it uses.

#include <functional>
#include <optional>
#include <vector>

#include "hessian/block_rows.h"
#include "hessian/compressed_rows.h"
#include "minimize/bonded_preconditioner.h"
#include "minimize/cg_iterations.h"
#include "model/molecular_system.h"
#include "parallel/thread_team.h"

namespace kelbrix {

// The solver's vectors, allocated once for n unknowns so that a solve allocates
// none of them, and the preconditioner's factorization.  Without a
// preconditioner each preconditioned residual is its residual itself, and z
// stays empty.
struct CgWorkspace {
  explicit CgWorkspace(int n = 0);
  // Sizes the solver's vectors (and q) for n unknowns, keeping them when they
  // have that size: a workspace made for none gets them at its first solve,
  // and one whose operator solves on its own vectors never needs them.
  void fit_solver(int n);
  // Sizes q alone, for the engine's product with the step.
  void fit_product(int n);
  std::vector<double> d, r, r_new, x_old, x_new, q, z;
  BondedPreconditioner preconditioner;
};

// A part of the Hessian known only by its products with vectors (the
// reciprocal-space part of an Ewald sum), added to those of the rows.  Called
// by every member of `team` with the whole of v, it adds its product's
// entries in `rows` to y, and may wait at barriers of the team.
using HessianAddend =
    std::function<void(ThreadTeam& team, int member, const double* v, double* y, IndexRange rows)>;

struct CgResult {
  CgExit exit;
  int iterations;  // k: directions taken, plus one for a boundary exit
};

// A symmetric matrix known by its products, each computed whole (the
// processes of a distributed run share the work of one).
class SymmetricOperator {
 public:
  virtual ~SymmetricOperator() = default;
  virtual int n() const = 0;
  // y := H v, n entries each.
  virtual void multiply(const double* v, double* y) const = 0;
  // The unpreconditioned truncated CG solve of truncated_cg below, made by
  // the operator on its own vectors (the processes of a distributed run each
  // on the entries of its atoms), g and s whole; nullopt leaves the solve to
  // truncated_cg's iterations on whole vectors.
  virtual std::optional<CgResult> truncated_cg(const std::vector<double>& /*g*/, double /*delta*/, int /*m*/,
                                               std::vector<double>& /*s*/, CurvatureTest /*curvature*/) const {
    return std::nullopt;
  }
  // v . H v made by the operator its own way (v whole), or nullopt:
  // hessian_quadratic_form then forms H v whole.
  virtual std::optional<double> quadratic_form(const double* /*v*/) const { return std::nullopt; }
};

// The matrix of a product or a solve: block rows, compressed rows or an
// operator, referred to, not copied (it must outlive this reference).
class SymmetricMatrixRef {
 public:
  SymmetricMatrixRef(const BlockRows& blocks) : blocks_(&blocks) {}
  SymmetricMatrixRef(const CompressedRows& rows) : rows_(&rows) {}
  SymmetricMatrixRef(const SymmetricOperator& op) : operator_(&op) {}
  int n() const { return blocks_ ? blocks_->n() : rows_ ? rows_->n : operator_->n(); }
  // Scalar entries stored: the work of one product (0 for an operator, whose
  // product brings its own threads: the solve around it runs on one).
  std::int64_t entry_count() const;
  const BlockRows* blocks() const { return blocks_; }
  const CompressedRows* rows() const { return rows_; }
  const SymmetricOperator* op() const { return operator_; }

 private:
  const BlockRows* blocks_ = nullptr;
  const CompressedRows* rows_ = nullptr;
  const SymmetricOperator* operator_ = nullptr;
};

// y := H v (n = h.n() entries each); each off-diagonal entry serves both
// triangles, and entries equal to 0 off the diagonal count as absent.  Entry j
// is summed as the scalar rows are stored: a_ij v_i for i < j in increasing i,
// then a_jj v_j, then a_jk v_k for k > j in increasing k.  Runs on all
// threads; the result does not depend on their number, nor, for the same
// matrix, on whether it is held in blocks or in scalar rows.
void hessian_product(SymmetricMatrixRef h, const double* v, double* y);

// y := H v, returning v . y summed in index order (the same bits as a separate dot).
double hessian_product_dot(SymmetricMatrixRef h, const double* v, double* y,
                           const HessianAddend* addend = nullptr);

// v . H v (the engine's predicted reduction): hessian_product_dot into
// work.q, sized here, or the operator's own quadratic_form.
double hessian_quadratic_form(SymmetricMatrixRef h, const double* v, CgWorkspace& work,
                              const HessianAddend* addend = nullptr);

// Sum of x[i] * y[i] for i = 0 .. n-1, in that order.
double dot_product(int n, const double* x, const double* y);

// Approximate minimiser s of g.s + s.Hs/2 within ||s|| <= delta, at most m
// iterations; `curvature` chooses the test that ends the solve on the boundary
// when the curvature along the direction is not clearly positive.  With an
// addend, the Hessian is the rows plus the addend.  With a
// (factored) preconditioner M, conjugate gradients preconditioned by M within
// ||s||_M = sqrt(s.Ms) <= delta (Steihaug-Toint): the same four ends, the
// ball measured in M; the residual test and the relative curvature test stay
// Euclidean.
CgResult truncated_cg(SymmetricMatrixRef h, const std::vector<double>& g, double delta, int m,
                      CgWorkspace& work, std::vector<double>& s,
                      CurvatureTest curvature = CurvatureTest::absolute,
                      const BondedPreconditioner* preconditioner = nullptr,
                      const HessianAddend* addend = nullptr);

// The larger root tau of ||x + tau d||^2 = delta^2.
double boundary_root(int n, const double* x, const double* d, double delta);

}  // namespace kelbrix
