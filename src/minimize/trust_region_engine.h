#pragma once

// The trust-region Newton engine, driven by reverse communication: each call
// advances as far as it can without a new evaluation and returns what the
// driver must provide next.

#include <cstdint>
#include <vector>

#include "hessian/compressed_rows.h"
#include "minimize/engine_trace.h"
#include "minimize/protocol.h"
#include "minimize/truncated_cg.h"

namespace kelbrix {

// The engine's memory between calls; the driver hands it back unchanged.
struct TrustRegionState {
  EngineWork work = EngineWork::compute;
  // Counted in 64 bits: a count past its 32-bit limit still compares above it.
  std::int64_t accepted_steps = 0;
  std::int64_t cg_total = 0;
  double reference_energy = 0.0;  // energy of the iterate the current step starts from
  double predicted_reduction = 0.0;
};

// Vectors and values the engine shares with the driver (all n entries long).
struct EngineData {
  std::vector<double>& x;          // current point; set to trial points, restored after a rejection
  const std::vector<double>& g;    // gradient at the current iterate
  std::vector<double>& s;          // step
  std::vector<double>& xc;         // copy of the current iterate
  const CompressedRows& hessian;   // Hessian at the current iterate
  CgWorkspace& cg;                 // inner solver vectors (its q serves the engine too)
  double& energy;                  // energy of the last evaluation; restored after a rejection
};

// One engine call, made after the driver has provided what `request` asked
// for.  EngineRequest::start begins a run (fresh state, the trace file
// created).  Returns evaluate_energy (a trial point is in x),
// evaluate_gradient_hessian (x has been accepted) or new_iterate (the accepted
// point has been fully evaluated).  `outcome` becomes accepted or rejected
// whenever a trial is judged.
EngineRequest trust_region_step(EngineRequest request, TrustRegionState& state, StepOutcome& outcome,
                                double& delta, int n, EngineData& data, EngineTrace& trace);

}  // namespace kelbrix
