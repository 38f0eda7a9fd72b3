/*
 * Evaluates energies, gradients and Hessians for a minimizer over a process group, and refuses
 * settings that this way of running does not support. Two points are kept: trial_ serves energies
 * and plain gradients, while iterate_ is evaluated only together with its Hessian. truncated_cg
 * and quadratic_form work on iterate_, so energy_gradient_hessian must have run before them.
 * make_shared_evaluations makes its checks first and builds the object only when they pass.
 */
#include "distributed/shared_evaluations.h"

#include "distributed/distributed_evaluation.h"
#include "io/input_error.h"

namespace kelbrix {

namespace {

// What the minimizer takes of a point evaluated with its gradient.
double results_of(DistributedPoint& point, EnergyBreakdown& breakdown, std::vector<double>& gradient) {
  breakdown = point.breakdown();
  gradient = point.take_gradient();
  return point.energy();
}

}  // namespace

double SharedEvaluations::energy(MolecularSystem& system) {
  // The iterate gives up its solve vectors before the trial point is evaluated; the iterate itself
  // is not evaluated anew.
  iterate_.release_solve_vectors();
  trial_.evaluate(group_, system, settings_, PointNeed::energy);
  return trial_.energy();
}

double SharedEvaluations::energy_gradient(MolecularSystem& system, EnergyBreakdown& breakdown,
                                          std::vector<double>& gradient) {
  // Uses the trial point, so the Hessian held for the last iterate is not replaced by this call.
  trial_.evaluate(group_, system, settings_, PointNeed::energy_gradient);
  return results_of(trial_, breakdown, gradient);
}

double SharedEvaluations::energy_gradient_hessian(MolecularSystem& system, EnergyBreakdown& breakdown,
                                                  std::vector<double>& gradient) {
  iterate_.evaluate(group_, system, settings_, PointNeed::energy_gradient_hessian);
  return results_of(iterate_, breakdown, gradient);
}

std::optional<CgResult> SharedEvaluations::truncated_cg(const std::vector<double>& g, double delta, int m,
                                                        std::vector<double>& s, CurvatureTest curvature) const {
  // At or below this size the call declines with nullopt and leaves s untouched, so the caller has
  // to solve in another way.
  if (n_ <= 3 * solved_whole_atoms) return std::nullopt;
  return iterate_.truncated_cg(g, delta, m, s, curvature);
}

std::optional<double> SharedEvaluations::quadratic_form(const double* v) const {
  // The same limit as in truncated_cg, so for a given system both either answer or decline.
  if (n_ <= 3 * solved_whole_atoms) return std::nullopt;
  return iterate_.quadratic_form(v);
}

std::unique_ptr<OffloadedEvaluations> make_shared_evaluations(const ProcessGroup& group, const MolecularSystem& system,
                                                              const RunSettings& settings,
                                                              const MinimizeOptions& options) {
  std::string script = system.script_name;
  // "run.in   " becomes "run.in". For a name of blanks only, find_last_not_of gives npos, and npos
  // + 1 wraps to 0, so the whole text is erased.
  script.erase(script.find_last_not_of(' ') + 1);  // the field is blank-padded
  if (const std::optional<std::string> feature = undistributed_feature(settings)) {
    // With a kspace style set, the error points to the file and line of that setting; otherwise
    // only the script can be named.
    if (settings.kspace.style != KspaceStyle::none) {
      throw InputError(InputPlace{settings.kspace.file, settings.kspace.line}, *feature);
    }
    throw InputError(script, *feature);
  }
  // Checked after the settings, so when both are unsupported the settings' error is the one
  // reported.
  if (options.precondition != Precondition::none) {
    throw InputError(script, "min_modify precondition bonded is not yet distributed: run it on one process");
  }
  return std::make_unique<SharedEvaluations>(group, settings, system.atom_count);
}

}  // namespace kelbrix
