#pragma once

// Evaluations that the minimizer leaves to others: in a run shared among
// processes, each evaluation is cut among them, and the Hessian is known by
// its products (and may solve the inner problem on vectors of its own).  The
// engine's vectors stay whole on every process, so every process takes the
// same steps.

#include <vector>

#include "minimize/truncated_cg.h"
#include "model/molecular_system.h"

namespace kelbrix {

class OffloadedEvaluations {
 public:
  virtual ~OffloadedEvaluations() = default;
  // At the positions of the atom tables (placed by update_positions); they may
  // set the system's neighbor list.
  virtual double energy(MolecularSystem& system) = 0;
  virtual double energy_gradient(MolecularSystem& system, EnergyBreakdown& breakdown,
                                 std::vector<double>& gradient) = 0;
  // Also the Hessian, which hessian() then multiplies by, until the next call.
  virtual double energy_gradient_hessian(MolecularSystem& system, EnergyBreakdown& breakdown,
                                         std::vector<double>& gradient) = 0;
  virtual const SymmetricOperator& hessian() const = 0;
};

}  // namespace kelbrix
