#pragma once

// The minimizer's evaluations in a run shared among processes: each is cut
// among them (DistributedPoint), and the Hessian of the current iterate is
// known by its products and solves its subproblems on the own atoms' entries
// of each process.  The engine's other vectors stay whole on every process.

#include <memory>

#include "distributed/distributed_point.h"
#include "distributed/process_group.h"
#include "minimize/offloaded_evaluations.h"
#include "model/molecular_system.h"

namespace kelbrix {

// Up to this many atoms an inner solve iterates on the whole vectors on every
// process, its sums those of the plain run to the bit, so that only the
// products' rounding parts the two runs: a small free cluster, whose
// rotations and translations have no curvature, carries a change of 1e-16
// in a sum to 1e-5 in a few steps.  The whole vectors of such a system are
// small (240 KB), and so is what the own entries would save.
inline constexpr int solved_whole_atoms = 10000;

class SharedEvaluations : public OffloadedEvaluations, public SymmetricOperator {
 public:
  SharedEvaluations(const ProcessGroup& group, const RunSettings& settings, int atom_count)
      : group_(group), settings_(settings), n_(3 * atom_count), iterate_(cut_), trial_(cut_) {}

  double energy(MolecularSystem& system) override;
  double energy_gradient(MolecularSystem& system, EnergyBreakdown& breakdown, std::vector<double>& gradient) override;
  double energy_gradient_hessian(MolecularSystem& system, EnergyBreakdown& breakdown,
                                 std::vector<double>& gradient) override;
  const SymmetricOperator& hessian() const override { return *this; }

  int n() const override { return n_; }
  void multiply(const double* v, double* y) const override { iterate_.multiply(v, y); }
  // Up to solved_whole_atoms atoms, nullopt: the solve iterates on whole
  // vectors with the plain run's sums, and the quadratic form is that of
  // the whole product.
  std::optional<CgResult> truncated_cg(const std::vector<double>& g, double delta, int m, std::vector<double>& s,
                                       CurvatureTest curvature) const override;
  std::optional<double> quadratic_form(const double* v) const override;

 private:
  const ProcessGroup& group_;
  const RunSettings& settings_;
  int n_;
  // Both points evaluate on one cut: a trial that becomes the iterate is
  // evaluated again at the same positions.
  std::shared_ptr<KeptCut> cut_ = std::make_shared<KeptCut>();
  // The iterate's point keeps its Hessian while trial points come and go:
  // a rejected trial is followed by another solve at the same iterate.
  DistributedPoint iterate_;
  DistributedPoint trial_;
};

// The evaluations of a shared run, or a RunError naming what they do not
// cover yet (styles, the bonded preconditioner).
std::unique_ptr<OffloadedEvaluations> make_shared_evaluations(const ProcessGroup& group, const MolecularSystem& system,
                                                              const RunSettings& settings,
                                                              const MinimizeOptions& options);

}  // namespace kelbrix
