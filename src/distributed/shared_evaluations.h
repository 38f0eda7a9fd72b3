#pragma once

// The minimizer's evaluations in a run shared among processes: each is cut
// among them (DistributedPoint), and the Hessian of the current iterate is
// known by its products.  The engine's vectors stay whole on every process.

#include <memory>

#include "distributed/distributed_point.h"
#include "distributed/process_group.h"
#include "minimize/offloaded_evaluations.h"
#include "model/molecular_system.h"

namespace kelbrix {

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
