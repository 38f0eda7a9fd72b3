#include "minimize/trust_region_engine.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "minimize/blas_level1.h"
#include "minimize/trust_region_radius.h"

namespace kelbrix {

bool judged_by_gradients(double predicted_reduction, double energy_magnitude) {
  return predicted_reduction <= rounding_margin * DBL_EPSILON * energy_magnitude;
}

double gradient_reduction(int n, const double* g, const double* g_trial, const double* s) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += (g[i] + g_trial[i]) * s[i];
  return -0.5 * sum;
}

namespace {

// The preconditioner of the inner solve, factored for the current Hessian
// once (a rejected step keeps the Hessian, and so its factorization); null
// without one.
const BondedPreconditioner* preconditioner_for(EngineData& data, const MinimizeOptions& options) {
  if (options.precondition == Precondition::none) return nullptr;
  BondedPreconditioner& m = data.cg.preconditioner;
  if (!m.factored()) {
    if (!data.hessian.blocks()) throw std::invalid_argument("the bonded preconditioner needs the Hessian's blocks");
    m.factor(*data.hessian.blocks());
  }
  return &m;
}

// The length of a step: its Euclidean norm, or its norm in the
// preconditioner, in which the trust region is then measured.
double step_length(int n, const EngineData& data, const MinimizeOptions& options) {
  if (options.precondition == Precondition::none) return blas_norm(n, data.s.data());
  return data.cg.preconditioner.norm(data.s.data());
}

// The actual reduction a of a trial and phi = E(trial) - E(ref) - g.s, from
// the energies or, when the trial was evaluated with its gradient, from the
// gradients at both ends (then phi = (g_trial - g).s / 2, the curvature term).
struct TrialReduction {
  double actual;
  double phi;
};

TrialReduction trial_reduction(const TrustRegionState& st, int n, const EngineData& data, double gs,
                               bool by_gradients) {
  if (!by_gradients) {
    return {st.reference_energy - data.energy, data.energy - st.reference_energy - gs};
  }
  if (data.trial_gradient == nullptr || static_cast<int>(data.trial_gradient->size()) != n) {
    throw std::invalid_argument("judge_trial: the trial gradient is missing");
  }
  const double a = gradient_reduction(n, data.g.data(), data.trial_gradient->data(), data.s.data());
  return {a, -a - gs};
}

void require_sizes(int n, const EngineData& data) {
  if (static_cast<int>(data.x.size()) != n || static_cast<int>(data.g.size()) != n ||
      static_cast<int>(data.s.size()) != n || static_cast<int>(data.xc.size()) != n) {
    throw std::invalid_argument("trust-region engine: vector sizes differ from n");
  }
}

EngineRequest request_for(TrialEvaluation evaluation) {
  return evaluation == TrialEvaluation::energy ? EngineRequest::evaluate_energy
                                               : EngineRequest::evaluate_energy_gradient;
}

}  // namespace

TrialEvaluation propose_step(TrustRegionState& st, double delta, int n, EngineData& data, EngineTrace& trace,
                             const MinimizeOptions& options) {
  require_sizes(n, data);
  st.reference_energy = data.energy;
  blas_copy(n, data.x.data(), data.xc.data());
  const CgResult cg = truncated_cg(data.hessian, data.g, delta, n, data.cg, data.s, options.curvature,
                                   preconditioner_for(data, options), data.hessian_addend);
  trace.step(data.s.data(), n);
  for (int i = 0; i < n; ++i) data.x[i] = data.x[i] + data.s[i];
  const double gs = dot_product(n, data.g.data(), data.s.data());
  const double sq = hessian_quadratic_form(data.hessian, data.s.data(), data.cg, data.hessian_addend);
  st.predicted_reduction = -(gs + 0.5 * sq);
  st.cg_total += cg.iterations;
  const TrialEvaluation evaluation = options.acceptance == StepAcceptance::gradient &&
                                             judged_by_gradients(st.predicted_reduction, data.energy_magnitude)
                                         ? TrialEvaluation::energy_gradient
                                         : TrialEvaluation::energy;
  trace.call(request_for(evaluation), EngineWork::compute);
  return evaluation;
}

TrialVerdict judge_trial(TrustRegionState& st, double& delta, int n, EngineData& data, EngineTrace& trace,
                         TrialEvaluation evaluation, const MinimizeOptions& options) {
  require_sizes(n, data);
  const double step_norm = step_length(n, data, options);
  const double gs = dot_product(n, data.g.data(), data.s.data());
  const TrialReduction r = trial_reduction(st, n, data, gs, evaluation == TrialEvaluation::energy_gradient);
  const double ruled = updated_radius({delta, step_norm, st.accepted_steps, r.actual,
                                       st.predicted_reduction, radius_alpha(r.phi, gs)});
  TrialVerdict verdict;
  verdict.actual = r.actual;
  verdict.finite = std::isfinite(data.energy) && std::isfinite(r.actual);
  st.trials_since_accepted += 1;
  if (!verdict.finite) {
    st.non_finite_trials_since_accepted += 1;
    delta = radius_after_non_finite_trial(delta, ruled);
  } else {
    delta = ruled;
    verdict.accepted = r.actual > 0.0;
  }
  if (verdict.accepted) {
    st.accepted_steps += 1;
    st.trials_since_accepted = 0;
    st.non_finite_trials_since_accepted = 0;
    data.cg.preconditioner.clear();  // the next step has a new Hessian
    trace.accepted(st.predicted_reduction, r.actual, EngineRequest::evaluate_gradient_hessian, EngineWork::evaluate);
    trace.call(EngineRequest::evaluate_gradient_hessian, EngineWork::evaluate);
  } else {
    blas_copy(n, data.xc.data(), data.x.data());
    data.energy = st.reference_energy;
  }
  return verdict;
}

}  // namespace kelbrix
