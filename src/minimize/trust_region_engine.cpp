#include "minimize/trust_region_engine.h"

#include <stdexcept>

#include "minimize/blas_level1.h"
#include "minimize/text_field.h"
#include "minimize/trust_region_radius.h"

namespace kelbrix {

std::string engine_work_text(EngineWork work) {
  switch (work) {
    case EngineWork::compute: return text_field("COMPUTE");
    case EngineWork::evaluate: return text_field("EVALUATE");
    case EngineWork::newx: break;
  }
  return text_field("NEWX");
}

std::string step_outcome_initial() { return std::string(step_outcome_length, '\0'); }

namespace {

EngineWork work_from_code(std::int32_t code) {
  if (code == 2) return EngineWork::evaluate;
  if (code == 3) return EngineWork::newx;
  return EngineWork::compute;
}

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
bool evaluate_step(TrustRegionState& st, double& delta, int n, EngineData& data) {
  const double a = st.reference_energy - data.energy;
  const double step_norm = blas_norm(n, data.s.data());
  const double gs = dot_product(n, data.g.data(), data.s.data());
  const double phi = data.energy - st.reference_energy - gs;
  delta = updated_radius({delta, step_norm, st.accepted_steps, a, st.predicted_reduction,
                          radius_alpha(phi, gs)});
  return a > 0.0;
}

}  // namespace

void trust_region_step(std::string& task, TrustRegionState& state, std::string& outcome,
                       double& delta, int n, EngineData& data, EngineTrace& trace) {
  if (static_cast<int>(data.x.size()) != n || static_cast<int>(data.g.size()) != n ||
      static_cast<int>(data.s.size()) != n || static_cast<int>(data.xc.size()) != n) {
    throw std::invalid_argument("trust_region_step: vector sizes differ from n");
  }
  TrustRegionState st = state;
  EngineWork work = work_from_code(state.work_code);
  if (task.compare(0, 5, "START") == 0) {
    trace.open();
    st = TrustRegionState{};
    work = EngineWork::compute;
  }

  while (work != EngineWork::newx) {
    if (work == EngineWork::compute) {
      compute_step(st, delta, n, data, trace);
      task = text_field("F");
      break;
    }
    if (evaluate_step(st, delta, n, data)) {
      task = text_field("GH");
      outcome = text_field("P", step_outcome_length);
      st.accepted_steps += 1;
      trace.accepted(st.predicted_reduction, st.reference_energy - data.energy, task,
                     engine_work_text(work));
      break;
    }
    task = text_field("F");
    outcome = text_field("UP", step_outcome_length);
    blas_copy(n, data.xc.data(), data.x.data());
    data.energy = st.reference_energy;
    work = EngineWork::compute;
  }

  if (work == EngineWork::newx) task = text_field("NEWX");
  trace.call(task, engine_work_text(work));
  if (work == EngineWork::compute) {
    work = EngineWork::evaluate;
  } else if (work == EngineWork::evaluate) {
    work = EngineWork::newx;
  } else {
    work = EngineWork::compute;
  }
  st.work_code = static_cast<std::int32_t>(work);
  state = st;
}

}  // namespace kelbrix
