#include "distributed/distributed_point.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "distributed/distributed_evaluation.h"
#include "distributed/ghost_exchange.h"
#include "io/input_error.h"
#include "minimize/truncated_cg.h"

namespace kelbrix {

namespace {

// The whole vector (3 per atom, id order) from every process's own atoms and
// their values, 3 each: copies of the same bits on every process.
std::vector<double> whole_vector(const ProcessGroup& group, const LocalSystem& local,
                                 const std::vector<double>& own_values, int atom_count) {
  return whole_by_id(group.gather_to_all(own_entries_with_ids(local, own_values)), atom_count);
}

// The local Hessian as the single-process minimizer makes it at its start:
// the bonded pattern, then the pairs of the local list.
// `rows` gives its memory to the new rows it then holds.
double evaluate_local_hessian(const LocalSystem& local, const RunSettings& settings, BlockRows& rows,
                              EnergyBreakdown& part, std::vector<double>& gradient, EvaluationScratch& scratch) {
  HessianMatrix hessian(local.system);
  hessian.recycle_rows(std::move(rows));
  hessian.set_up_bonded_pattern(local.system);
  hessian.renew_pattern(local.system, settings.pair_enabled);
  const double energy = evaluate_energy_gradient_hessian(local.system, settings, hessian, part, gradient, &scratch);
  rows = std::move(hessian).take_rows();
  return energy;
}

}  // namespace

DistributedPoint::DistributedPoint() : DistributedPoint(std::make_shared<KeptCut>()) {}

DistributedPoint::DistributedPoint(std::shared_ptr<KeptCut> cut)
    : cut_(std::move(cut)), scratch_(std::make_unique<EvaluationScratch>()) {}

void DistributedPoint::evaluate(const ProcessGroup& group, const MolecularSystem& whole, const RunSettings& settings,
                                PointNeed need) {
  // The same settings on every process: all refuse, before any collective.
  if (const std::optional<std::string> refused = undistributed_feature(settings)) throw InputError(*refused);
  if (need == PointNeed::energy) {
    evaluate_energy(group, whole, settings);
  } else {
    evaluate_with_gradient(group, whole, settings, need == PointNeed::energy_gradient_hessian);
  }
}

void DistributedPoint::evaluate_energy(const ProcessGroup& group, const MolecularSystem& whole,
                                       const RunSettings& settings) {
  const DistributedSystem& d = cut_->at(group, whole, settings);
  energy_ = group.ordered_sum(kelbrix::evaluate_energy(d.local.system, settings, scratch_.get()));
}

void DistributedPoint::evaluate_with_gradient(const ProcessGroup& group, const MolecularSystem& whole,
                                              const RunSettings& settings, bool with_hessian) {
  const DistributedSystem& d = cut_->at(group, whole, settings);
  EnergyBreakdown part;
  std::vector<double> local_gradient;
  double local_energy = 0.0;
  if (with_hessian) {
    BlockRows rows;
    if (product_) rows = std::move(*product_).take_rows();
    product_.reset();  // one Hessian at a time in memory, and its solves' vectors
    cg_ = {};
    local_energy = evaluate_local_hessian(d.local, settings, rows, part, local_gradient, *scratch_);
    product_.emplace(group, d.local, std::move(rows));
  } else {
    local_energy = evaluate_energy_gradient(d.local.system, settings, part, local_gradient, scratch_.get());
  }
  const DistributedEvaluation shared = share_local_evaluation(group, d.local, local_energy, part, local_gradient);
  energy_ = shared.energy;
  breakdown_ = shared.breakdown;
  gradient_ = whole_vector(group, d.local, shared.gradient, whole.atom_count);
}

void DistributedPoint::multiply(const double* v, double* y) const {
  if (!product_) throw std::logic_error("DistributedPoint::multiply before any Hessian");
  product_->multiply_whole(v, y);
}

CgResult DistributedPoint::truncated_cg(const std::vector<double>& g, double delta, int m, std::vector<double>& s,
                                        CurvatureTest curvature) const {
  if (!product_) throw std::logic_error("DistributedPoint::truncated_cg before any Hessian");
  return shared_truncated_cg(*product_, g, delta, m, cg_, s, curvature);
}

double DistributedPoint::quadratic_form(const double* v) const {
  if (!product_) throw std::logic_error("DistributedPoint::quadratic_form before any Hessian");
  return shared_quadratic_form(*product_, v, cg_);
}

}  // namespace kelbrix
