#include "minimize/trust_region_engine.h"

#include <cmath>
#include <stdexcept>

#include "minimize/blas_level1.h"
#include "minimize/trust_region_radius.h"

namespace kelbrix {

namespace {

// COMPUTE: a new step from the current iterate and the trial point x + s.
void compute_step(TrustRegionState& st, double delta, int n, EngineData& data,
                  EngineTrace& trace) {
  st.reference_energy = data.energy;
  blas_copy(n, data.x.data(), data.xc.data());
  const CgResult cg = truncated_cg(data.hessian, data.g, delta, n, data.cg, data.s);
  trace.step(data.s.data(), n);
  for (int i = 0; i < n; ++i) data.x[i] = data.x[i] + data.s[i];
  const double gs = dot_product(n, data.g.data(), data.s.data());
  const double sq = hessian_product_dot(data.hessian, data.s.data(), data.cg.q.data());
  st.predicted_reduction = -(gs + 0.5 * sq);
  st.cg_total += cg.iterations;
}

// EVALUATE: judges the trial energy, adapts the radius; true when accepted.
// A trial energy that is not finite (coincident atoms, an overflow) fails,
// whatever it compares as, and shrinks the radius.
bool evaluate_step(TrustRegionState& st, double& delta, int n, EngineData& data) {
  const double a = st.reference_energy - data.energy;
  const double step_norm = blas_norm(n, data.s.data());
  const double gs = dot_product(n, data.g.data(), data.s.data());
  const double phi = data.energy - st.reference_energy - gs;
  const double ruled = updated_radius({delta, step_norm, st.accepted_steps, a,
                                       st.predicted_reduction, radius_alpha(phi, gs)});
  if (!std::isfinite(data.energy)) {
    delta = radius_after_non_finite_trial(delta, ruled);
    return false;
  }
  delta = ruled;
  return a > 0.0;
}

// The work after a call that ended in `work`.
EngineWork next_work(EngineWork work) {
  switch (work) {
    case EngineWork::compute: return EngineWork::evaluate;
    case EngineWork::evaluate: return EngineWork::new_iterate;
    case EngineWork::new_iterate: break;
  }
  return EngineWork::compute;
}

}  // namespace

EngineRequest trust_region_step(EngineRequest request, TrustRegionState& state, StepOutcome& outcome,
                                double& delta, int n, EngineData& data, EngineTrace& trace) {
  if (static_cast<int>(data.x.size()) != n || static_cast<int>(data.g.size()) != n ||
      static_cast<int>(data.s.size()) != n || static_cast<int>(data.xc.size()) != n) {
    throw std::invalid_argument("trust_region_step: vector sizes differ from n");
  }
  TrustRegionState st = state;
  if (request == EngineRequest::start) {
    trace.open();
    st = TrustRegionState{};
  }

  EngineWork work = st.work;
  EngineRequest next = EngineRequest::new_iterate;  // when there is nothing to compute
  while (work != EngineWork::new_iterate) {
    if (work == EngineWork::compute) {
      compute_step(st, delta, n, data, trace);
      next = EngineRequest::evaluate_energy;
      break;
    }
    if (evaluate_step(st, delta, n, data)) {
      next = EngineRequest::evaluate_gradient_hessian;
      outcome = StepOutcome::accepted;
      st.accepted_steps += 1;
      trace.accepted(st.predicted_reduction, st.reference_energy - data.energy, next, work);
      break;
    }
    // Rejected: back to the iterate, and a new step from it with the smaller radius.
    outcome = StepOutcome::rejected;
    blas_copy(n, data.xc.data(), data.x.data());
    data.energy = st.reference_energy;
    work = EngineWork::compute;
  }

  trace.call(next, work);
  st.work = next_work(work);
  state = st;
  return next;
}

}  // namespace kelbrix
