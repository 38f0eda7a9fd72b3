#pragma once

// The trust-region Newton engine, driven by reverse communication: each call
// advances as far as it can without a new evaluation and says in the task what
// the driver must provide next ("F", "GH" or "NEWX").

#include <cstdint>
#include <string>
#include <vector>

#include "hessian/compressed_rows.h"
#include "minimize/engine_trace.h"
#include "minimize/truncated_cg.h"

namespace kelbrix {

enum class EngineWork : std::int32_t { compute = 1, evaluate = 2, newx = 3 };

// The engine's memory between calls; the driver hands it back unchanged.
struct TrustRegionState {
  std::int32_t work_code = 1;
  std::int32_t accepted_steps = 0;
  std::int32_t cg_total = 0;
  double reference_energy = 0.0;
  double predicted_reduction = 0.0;
};

// The 60-character text of a work code ("COMPUTE", "EVALUATE", "NEWX").
std::string engine_work_text(EngineWork work);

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

// StepOutcome values: "P" accepted, "UP" rejected (4-character fields).
inline constexpr std::size_t step_outcome_length = 4;
std::string step_outcome_initial();  // four NUL characters: neither value

// One engine call.  `task` is a 60-character field ("START" begins a run and
// creates the trace file); on return it is "F", "GH" or "NEWX".
void trust_region_step(std::string& task, TrustRegionState& state, std::string& outcome,
                       double& delta, int n, EngineData& data, EngineTrace& trace);

}  // namespace kelbrix
