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

std::size_t size_of(const ProcessGroup& group) { return static_cast<std::size_t>(group.size()); }

// The whole vector (3 per atom, id order) from every process's own atoms and
// their values, 3 each: copies of the same bits on every process.
std::vector<double> whole_vector(const ProcessGroup& group, const LocalSystem& local,
                                 const std::vector<double>& own_values, int atom_count) {
  return whole_by_id(group.gather_to_all(own_entries_with_ids(local, own_values)), atom_count);
}

// The local Hessian as the single-process minimizer makes it at its start:
// the bonded pattern, then the pairs of the local list.
double evaluate_local_hessian(const LocalSystem& local, const RunSettings& settings, BlockRows& rows,
                              EnergyBreakdown& part, std::vector<double>& gradient, EvaluationScratch& scratch) {
  HessianMatrix hessian(local.system);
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
    product_.reset();  // one Hessian at a time in memory
    BlockRows rows;
    local_energy = evaluate_local_hessian(d.local, settings, rows, part, local_gradient, *scratch_);
    product_ = make_product(group, d.local, std::move(rows));
  } else {
    local_energy = evaluate_energy_gradient(d.local.system, settings, part, local_gradient, scratch_.get());
  }
  const DistributedEvaluation shared = share_local_evaluation(group, d.local, local_energy, part, local_gradient);
  energy_ = shared.energy;
  breakdown_ = shared.breakdown;
  gradient_ = whole_vector(group, d.local, shared.gradient, whole.atom_count);
}

DistributedPoint::Product DistributedPoint::make_product(const ProcessGroup& group, const LocalSystem& local,
                                                         BlockRows rows) {
  Product p{group, std::move(rows), local.id, local.owned, {}, {}, {}};
  p.sent.resize(size_of(group));
  std::vector<std::vector<double>> sent_ids(size_of(group));
  for (std::size_t r = local.owned; r < local.id.size(); ++r) {
    const auto owner = static_cast<std::size_t>(local.owner[r]);
    p.sent[owner].push_back(r);
    sent_ids[owner].push_back(local.id[r]);
  }
  const std::vector<std::vector<double>> received = group.exchange(sent_ids);
  p.into.resize(size_of(group));
  for (std::size_t sender = 0; sender < received.size(); ++sender) {
    for (const double id : received[sender]) {
      const std::size_t row = own_row_of(local, id);
      if (row == 0) throw std::logic_error("a ghost row of an atom this process does not own");
      p.into[sender].push_back(row - 1);
    }
  }
  const std::vector<double> own_ids(local.id.begin(), local.id.begin() + static_cast<std::ptrdiff_t>(local.owned));
  const std::vector<double> all_ids = group.gather_to_all(own_ids);
  p.all_own_ids.assign(all_ids.begin(), all_ids.end());
  return p;
}

void DistributedPoint::multiply(const double* v, double* y) const {
  if (!product_) throw std::logic_error("DistributedPoint::multiply before any Hessian");
  const Product& p = *product_;
  const ProcessGroup& group = *p.group;
  const std::size_t rows = p.id.size();
  std::vector<double> v_local(3 * rows), y_local(3 * rows);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t first = 3 * (static_cast<std::size_t>(p.id[r]) - 1);
    for (std::size_t c = 0; c < 3; ++c) v_local[3 * r + c] = v[first + c];
  }
  hessian_product(SymmetricMatrixRef(p.rows), v_local.data(), y_local.data());
  std::vector<std::vector<double>> outgoing(size_of(group));
  for (std::size_t q = 0; q < outgoing.size(); ++q) {
    for (const std::size_t r : p.sent[q]) outgoing[q].insert(outgoing[q].end(), &y_local[3 * r], &y_local[3 * r + 3]);
  }
  // The own rows' products, then the pieces of each sender in rank order.
  const std::vector<std::vector<double>> received = group.exchange(outgoing);
  y_local.resize(3 * p.owned);
  for (std::size_t sender = 0; sender < received.size(); ++sender) {
    const std::vector<std::size_t>& into = p.into[sender];
    for (std::size_t k = 0; k < into.size(); ++k) {
      for (std::size_t c = 0; c < 3; ++c) y_local[3 * into[k] + c] += received[sender][3 * k + c];
    }
  }
  const std::vector<double> all = group.gather_to_all(y_local);
  for (std::size_t k = 0; k < p.all_own_ids.size(); ++k) {
    const std::size_t first = 3 * (static_cast<std::size_t>(p.all_own_ids[k]) - 1);
    for (std::size_t c = 0; c < 3; ++c) y[first + c] = all[3 * k + c];
  }
}

}  // namespace kelbrix
