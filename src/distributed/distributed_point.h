#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "decomposition/local_system.h"
#include "distributed/kept_cut.h"
#include "distributed/local_hessian_product.h"
#include "distributed/process_group.h"
#include "distributed/shared_truncated_cg.h"
#include "forcefield/evaluation.h"
#include "model/molecular_system.h"

namespace kelbrix {

// What an evaluation point needs: a trial's energy alone, a trial judged by
// its gradient too, or a new iterate with its Hessian.
enum class PointNeed { energy, energy_gradient, energy_gradient_hessian };

// One evaluation point of a system cut among the processes, for a minimizer
// that keeps its vectors whole on every process: 3N entries in atom-id order,
// entry 3 (id - 1) + c.  Every result is the same to the last bit on every
// process.  The Hessian of the last evaluation that made one stays for the
// products while trial points are evaluated (a rejected trial solves again
// with the iterate's Hessian): only its block rows and the maps of its local
// rows are kept, not the local system.
class DistributedPoint {
 public:
  // With a cut of its own, or sharing `cut` with other points of the run.
  DistributedPoint();
  explicit DistributedPoint(std::shared_ptr<KeptCut> cut);

  // All processes call it with the same `whole` (positions wrapped as
  // update_positions leaves them).  Cuts it among the group (or keeps the
  // cut: KeptCut) and evaluates
  // each process's local system as `need` says.  Throws InputError, on every
  // process alike, for what undistributed_feature refuses.
  void evaluate(const ProcessGroup& group, const MolecularSystem& whole, const RunSettings& settings, PointNeed need);

  // Of the last evaluation.
  double energy() const { return energy_; }
  // Of the last evaluation that gave a gradient: each field summed in rank
  // order, the magnitude included; the gradient whole (3N).
  const EnergyBreakdown& breakdown() const { return breakdown_; }
  const std::vector<double>& gradient() const { return gradient_; }
  // The same, handed over: the point keeps none (a whole vector less on
  // every process while the minimizer holds its copy).
  std::vector<double> take_gradient() { return std::move(gradient_); }
  bool has_hessian() const { return product_.has_value(); }

  // y := H v with the Hessian of the last energy_gradient_hessian evaluation,
  // v and y whole (3N).  Collective: all processes call it with the same v.
  // std::logic_error before any Hessian.
  void multiply(const double* v, double* y) const;
  // truncated_cg's unpreconditioned solve with that Hessian, on the own
  // atoms' entries of each process (shared_truncated_cg).  Collective.
  CgResult truncated_cg(const std::vector<double>& g, double delta, int m, std::vector<double>& s,
                        CurvatureTest curvature) const;
  // v . H v with that Hessian, v whole (shared_quadratic_form).  Collective.
  double quadratic_form(const double* v) const;
  // Gives back the solves' vectors until the next solve needs them.
  void release_solve_vectors() { cg_ = {}; }

 private:
  void evaluate_energy(const ProcessGroup& group, const MolecularSystem& whole, const RunSettings& settings);
  void evaluate_with_gradient(const ProcessGroup& group, const MolecularSystem& whole, const RunSettings& settings,
                              bool with_hessian);

  double energy_ = 0.0;
  EnergyBreakdown breakdown_;
  std::vector<double> gradient_;
  std::optional<LocalHessianProduct> product_;
  mutable SharedCgWorkspace cg_;  // the solves' vectors, kept with the Hessian they solve with
  std::shared_ptr<KeptCut> cut_;
  std::unique_ptr<EvaluationScratch> scratch_;  // reused between evaluations
};

}  // namespace kelbrix
