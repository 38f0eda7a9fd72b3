#include "minimize/minimizer_driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "forcefield/embedding_product.h"
#include "forcefield/evaluation.h"
#include "forcefield/evaluation_records.h"
#include "forcefield/non_finite_element.h"
#include "io/input_error.h"
#include "io/records.h"
#include "kspace/reciprocal_sum.h"
#include "minimize/blas_level1.h"
#include "minimize/fixed_mean_position.h"
#include "minimize/iteration_log.h"
#include "minimize/position_update.h"
#include "minimize/protocol_texts.h"
#include "minimize/stop_decision.h"
#include "minimize/trust_region_engine.h"
#include "neighbor/neighbor_list_builder.h"

namespace kelbrix {

namespace {

// A count as the log shows it, in 32 bits: one beyond that range has already
// stopped the run on its limit.
std::int32_t logged_count(std::int64_t count) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

// True when the log can show the gradient norm: the log records it in single precision.
bool loggable_norm(double norm_grad) { return std::isfinite(log_records::to_single(norm_grad)); }

std::string shown_number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// A finite gradient whose norm the log cannot show: coefficients far too large
// for the units, named by the atom of the largest component.
[[noreturn]] void refuse_gradient_norm(const MolecularSystem& system, double norm_grad,
                                       const std::vector<double>& gradient) {
  std::size_t largest = 0;
  for (std::size_t i = 1; i < gradient.size(); ++i) {
    if (std::fabs(gradient[i]) > std::fabs(gradient[largest])) largest = i;
  }
  throw InputError(system.data_file_name,
                   "the gradient norm at the starting point, " + shown_number(norm_grad) +
                       ", is beyond the range the log records (3.4e+38), the largest component on atom " +
                       std::to_string(largest / 3 + 1) + ": are the coefficients in the units of the coordinates?");
}

// A starting point whose energy, gradient or gradient norm is not finite
// cannot be minimized: it is bad input, reported with the element that makes
// it so.
void require_finite_start(const MolecularSystem& system, const RunSettings& settings, double energy,
                          const std::vector<double>& gradient, double norm_grad) {
  const bool energy_finite = std::isfinite(energy);
  const bool gradient_finite =
      std::all_of(gradient.begin(), gradient.end(), [](double g) { return std::isfinite(g); });
  if (energy_finite && gradient_finite) {
    if (!loggable_norm(norm_grad)) refuse_gradient_norm(system, norm_grad, gradient);
    return;
  }
  std::string cause = energy_finite ? "the gradient" : "the energy";
  cause += " at the starting point is not finite";
  if (const std::optional<NonFiniteElement> found = find_non_finite_element(system, settings)) {
    char separation[32];
    std::snprintf(separation, sizeof separation, "%g", found->separation);
    cause += ": atoms " + std::to_string(found->atom_a) + " and " + std::to_string(found->atom_b) + " are " +
             separation + " apart (" + found->element + ")";
  } else {
    cause += ": every element is finite, their sum overflows";
  }
  throw InputError(system.data_file_name, cause);
}

// Adds the lifetime of the scope to *slot when slot is not null.
class ScopedTimer {
 public:
  explicit ScopedTimer(double* slot) : slot_(slot) {
    if (slot_) start_ = std::chrono::steady_clock::now();
  }
  ~ScopedTimer() {
    if (slot_) {
      *slot_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
  }
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;

 private:
  double* slot_;
  std::chrono::steady_clock::time_point start_;
};

// One minimization: the work vectors, the engine state and the iteration.
class MinimizerRun {
 public:
  MinimizerRun(MolecularSystem& system, const RunSettings& settings, HessianMatrix& hessian,
               std::vector<double>&& start, int n, const MinimizeLimits& limits,
               const MinimizeOptions& options, MinimizeProgress& progress, std::ostream& console,
               const MinimizerHooks& hooks, MinimizerTimings* timings)
      : system_(system), settings_(settings), hessian_(hessian), n_(n), limits_(limits),
        options_(options), progress_(progress), console_(console), hooks_(hooks), timings_(timings),
        x_(std::move(start)), g_(n), s_(n), xc_(n), cg_(hooks.evaluations ? 0 : n), log_(console, hooks.writes_files),
        engine_data_{x_, g_, s_, xc_, hessian_.rows(), cg_, energy_, &g_trial_} {
    // The bonded preconditioner is made of the stored own blocks, the
    // embedding's included.
    hessian_.store_embedding_blocks(options.embedding == EmbeddingHessian::stored ||
                                    options.precondition != Precondition::none);
  }

  // Minimizes, then writes the stop message once more.
  void run() {
    progress_.HessCalc = 0;
    write_stop_message(minimize());
  }

 private:
  // Where the iteration stands when it tests its stops: the atom tables and
  // x hold a trial point or an accepted point not yet logged (the log's last
  // iterate is then xc), or a new iterate just logged (x).
  enum class Point { trial_or_accepted, new_iterate };

  StopReason minimize();
  void evaluate_start();
  void propose_step();
  void evaluate_trial();
  bool judge_trial();
  bool evaluate_new_iterate();
  void record_new_iterate();
  std::optional<StopReason> stop_test(Point point);
  StopReason stop(StopReason reason, Point point);

  bool pair_on() const { return settings_.pair_enabled; }
  OffloadedEvaluations* offloaded() const { return hooks_.evaluations; }
  double* slot(double MinimizerTimings::*field) { return timings_ ? &(timings_->*field) : nullptr; }
  void move_atoms();
  void assemble_at_atoms(bool at_start);
  void evaluate_full(bool at_start);
  void after_full_evaluation();
  void report_energy_threshold();
  void report_interim() {
    if (hooks_.interim_report) hooks_.interim_report(energy_);
  }
  void write_stop_message(StopReason reason) {
    console_ << records::ListRecord().text(stop_message(reason)).str() << '\n';
  }

  MolecularSystem& system_;
  const RunSettings& settings_;
  HessianMatrix& hessian_;
  const int n_;
  const MinimizeLimits& limits_;
  const MinimizeOptions& options_;
  MinimizeProgress& progress_;
  std::ostream& console_;
  const MinimizerHooks& hooks_;
  MinimizerTimings* timings_;

  std::vector<double> x_, g_, s_, xc_;
  // Gradient acceptance: the energy and gradient of the trial point, kept
  // aside until the engine judges it (empty until a trial needs it).
  std::vector<double> g_trial_;
  EnergyBreakdown trial_breakdown_;
  // Sized at the first solve when the evaluations are offloaded: their
  // operator may solve on vectors of its own.
  CgWorkspace cg_;
  EvaluationScratch scratch_;
  EnergyBreakdown breakdown_;
  double energy_ = 0.0;
  double delta_ = 0.0;
  TrustRegionState state_;
  TrialEvaluation trial_evaluation_ = TrialEvaluation::energy;
  bool last_trial_rejected_ = false;
  // The atom tables hold a rejected trial whose energy or reduction was not finite.
  bool atoms_at_non_finite_trial_ = false;
  IterationLog log_;
  EngineTrace trace_;
  // Lists only the pairs that interact (the others add nothing to any result).
  NeighborListBuilder neighbor_builder_{ListedPairs::interacting};
  EngineData engine_data_;
  // kspace_style: the structure factors at the current iterate, whose
  // products complete the Hessian's rows.
  ReciprocalSum reciprocal_;
  HessianAddend reciprocal_product_ = [this](ThreadTeam& team, int member, const double* v, double* y,
                                             IndexRange rows) { reciprocal_.add_product(team, member, v, y, rows); };
  // The mesh in a periodic box: the mean position is held (fixed_mean_position.h).
  const bool hold_mean_position_ = holds_mean_position(settings_);
  MeanFreeMeshProduct mean_free_product_;
  HessianAddend mean_free_mesh_product_ = [this](ThreadTeam& team, int member, const double* v, double* y,
                                                 IndexRange rows) {
    mean_free_product_.add_product(team, member, v, y, rows);
  };
  // An embedded-atom potential whose Hessian leaves the embedding blocks to
  // products: what they need at the current iterate.
  EmbeddingProduct embedding_;
  HessianAddend embedding_product_ = [this](ThreadTeam& team, int member, const double* v, double* y,
                                            IndexRange rows) { embedding_.add_product(team, member, v, y, rows); };
  bool threshold_report_pending_ = true;
  bool radius_report_ = false;
};

// The trust-region Newton iteration, from a start evaluated in full.  Each
// turn solves the quadratic model within the radius for a step and evaluates
// its trial point; a rejected trial shrinks the radius, and the next turn
// starts again from the same iterate; an accepted one is evaluated in full
// and logged as the new iterate.  The stops are tested after every step,
// every acceptance and every new iterate.
StopReason MinimizerRun::minimize() {
  evaluate_start();
  if (gradient_converged_at_start(progress_.norm_grad)) return stop(StopReason::gradient_converged, Point::new_iterate);
  for (;;) {
    propose_step();
    if (const auto reason = stop_test(Point::trial_or_accepted)) return *reason;
    evaluate_trial();
    if (!judge_trial()) continue;
    if (const auto reason = stop_test(Point::trial_or_accepted)) return *reason;
    if (!evaluate_new_iterate()) return stop(StopReason::no_finite_step, Point::trial_or_accepted);
    record_new_iterate();
    if (const auto reason = stop_test(Point::new_iterate)) return *reason;
  }
}

// The full evaluation of the start, which must be finite, the first radius
// (the initial gradient norm), the log's header and line 0, and the trace.
void MinimizerRun::evaluate_start() {
  evaluate_full(true);
  after_full_evaluation();
  require_finite_start(system_, settings_, energy_, g_, progress_.norm_grad);
  delta_ = progress_.norm_grad;
  progress_.E0 = energy_;
  progress_.Niter = logged_count(state_.accepted_steps);
  progress_.delta = delta_;
  progress_.CGiter = logged_count(state_.cg_total);
  log_.start(energy_, limits_, options_, progress_, breakdown_);
  if (hooks_.writes_files) trace_.open();
}

// A step from the iterate: x becomes its trial point, xc keeps the iterate.
void MinimizerRun::propose_step() {
  ScopedTimer timer(slot(&MinimizerTimings::engine));
  trial_evaluation_ = kelbrix::propose_step(state_, delta_, n_, engine_data_, trace_, options_);
}

// The trial point's energy, with its gradient when gradient acceptance judges
// it by both ends of the step: then the one copy of the Hessian stays that of
// the iterate, which a rejection still needs.  After a rejected trial the log
// gets its line here, with the reduced radius, the CG total of the new solve
// and the energy of this next trial.
void MinimizerRun::evaluate_trial() {
  move_atoms();
  if (trial_evaluation_ == TrialEvaluation::energy) {
    ScopedTimer timer(slot(&MinimizerTimings::energy_only));
    energy_ = offloaded() ? offloaded()->energy(system_) : evaluate_energy(system_, settings_, &scratch_);
    if (timings_) ++timings_->energy_evaluations;
  } else {
    {
      ScopedTimer timer(slot(&MinimizerTimings::trial_gradient));
      energy_ = offloaded() ? offloaded()->energy_gradient(system_, trial_breakdown_, g_trial_)
                            : evaluate_energy_gradient(system_, settings_, trial_breakdown_, g_trial_, &scratch_);
      if (hold_mean_position_) remove_mean_per_axis(g_trial_);
    }
    progress_.HessCalc += 1;  // the log counts the evaluations that give a gradient
    if (timings_) ++timings_->trial_gradient_evaluations;
  }
  if (last_trial_rejected_) {
    progress_.CGiter = logged_count(state_.cg_total);
    progress_.delta = delta_;
    log_.unsuccessful(energy_, progress_);
  }
}

// True when the trial is accepted.  The length of a rejected step, however it
// was judged, is kept for the cut-off wall hint.
bool MinimizerRun::judge_trial() {
  const double step_norm = blas_norm(n_, s_.data());
  ScopedTimer timer(slot(&MinimizerTimings::engine));
  const TrialVerdict verdict =
      kelbrix::judge_trial(state_, delta_, n_, engine_data_, trace_, trial_evaluation_, options_);
  last_trial_rejected_ = !verdict.accepted;
  atoms_at_non_finite_trial_ = !verdict.finite;
  if (!verdict.accepted) progress_.rejected_step_norm = step_norm;
  return verdict.accepted;
}

// Energy, gradient and Hessian at the accepted point; false when they are not
// finite (or the gradient norm is beyond what the log records): no step can
// follow from there.  A point judged by its gradient has its energy and
// gradient already, and its Hessian is assembled where the atoms and their
// neighbor list are: they come out the same, bit for bit.
bool MinimizerRun::evaluate_new_iterate() {
  if (trial_evaluation_ == TrialEvaluation::energy_gradient) {
    assemble_at_atoms(false);
  } else {
    evaluate_full(false);
  }
  after_full_evaluation();
  if (!std::isfinite(energy_) || !loggable_norm(progress_.norm_grad)) return false;
  trace_.call(EngineRequest::new_iterate, EngineWork::new_iterate);
  return true;
}

// A new iterate: record it and write its line.
void MinimizerRun::record_new_iterate() {
  if (delta_ < limits_.TR_RADIUS_MIN) radius_report_ = true;  // never cleared
  progress_.function_value = state_.reference_energy;
  progress_.Niter = logged_count(state_.accepted_steps);
  progress_.delta = delta_;
  progress_.CGiter = logged_count(state_.cg_total);
  log_.iteration(energy_, progress_, breakdown_);
}

// The stop tests (decide_stop, then an interruption), the interim reports,
// and the stop itself when one holds.
std::optional<StopReason> MinimizerRun::stop_test(Point point) {
  const bool new_iterate = point == Point::new_iterate;
  const bool only_non_finite = state_.trials_since_accepted > 0 &&
                               state_.non_finite_trials_since_accepted == state_.trials_since_accepted;
  std::optional<StopReason> reason = decide_stop(
      {new_iterate, progress_.norm_grad, delta_, state_.cg_total, state_.accepted_steps, only_non_finite}, limits_);
  if (!reason && hooks_.interrupt_requested && hooks_.interrupt_requested()) reason = StopReason::interrupted;
  if (new_iterate) report_energy_threshold();
  if (reason) stop(*reason, point);
  if (radius_report_) report_interim();
  return reason;
}

// The stop message, the final atom positions, the log's stop block and the
// program's stop hook.  The atom tables keep the last evaluated point, except
// where the stop says otherwise: the final iterate at convergence, the last
// iterate of the log after an interruption, and never a point whose energy or
// gradient is not finite.
StopReason MinimizerRun::stop(StopReason reason, Point point) {
  write_stop_message(reason);
  const std::vector<double>& last_logged = point == Point::new_iterate ? x_ : xc_;
  if (reason == StopReason::gradient_converged) update_positions(system_, settings_, x_);
  if (reason == StopReason::interrupted) update_positions(system_, settings_, last_logged);
  if (reason == StopReason::no_finite_step || atoms_at_non_finite_trial_) update_positions(system_, settings_, xc_);
  progress_.Niter = logged_count(state_.accepted_steps);
  progress_.delta = delta_;
  progress_.CGiter = logged_count(state_.cg_total);
  log_.stop(logged_stop_reason(reason, progress_, limits_));
  if (hooks_.stopped) hooks_.stopped(reason);
  return reason;
}

void MinimizerRun::move_atoms() {
  {
    ScopedTimer timer(slot(&MinimizerTimings::position_update));
    update_positions(system_, settings_, x_);
  }
  if (pair_on() && !offloaded()) {
    ScopedTimer timer(slot(&MinimizerTimings::neighbor_build));
    neighbor_builder_.build(system_, settings_);
  }
}

// Energy, gradient and Hessian at the positions of the atom tables, the
// Hessian assembled into the rows the engine reads.
void MinimizerRun::assemble_at_atoms(bool at_start) {
  if (offloaded()) {
    ScopedTimer timer(slot(&MinimizerTimings::full_evaluation));
    energy_ = offloaded()->energy_gradient_hessian(system_, breakdown_, g_);
    engine_data_.hessian = offloaded()->hessian();
    if (timings_) ++timings_->full_evaluations;
    return;
  }
  {
    ScopedTimer timer(slot(&MinimizerTimings::hessian_pattern));
    if (at_start) hessian_.set_up_bonded_pattern(system_);
    if (pair_on() || at_start) hessian_.renew_pattern(system_, pair_on());
  }
  ScopedTimer timer(slot(&MinimizerTimings::full_evaluation));
  energy_ = evaluate_energy_gradient_hessian(system_, settings_, hessian_, breakdown_, g_, &scratch_);
  if (kspace_on(settings_)) {  // the trial evaluations that follow overwrite the scratch's
    reciprocal_ = scratch_.reciprocal_sum();
    engine_data_.hessian_addend = &reciprocal_product_;
  }
  if (hold_mean_position_) {
    remove_mean_per_axis(g_);
    mean_free_product_.capture(reciprocal_, n_);
    engine_data_.hessian_addend = &mean_free_mesh_product_;
  }
  // No kspace style goes with an embedded-atom pair style: one addend at most.
  if (embedded_atom(settings_) && !hessian_.stores_embedding_blocks()) {
    embedding_.capture(scratch_.buffers().eam);
    engine_data_.hessian_addend = &embedding_product_;
  }
  if (timings_) ++timings_->full_evaluations;
}

void MinimizerRun::evaluate_full(bool at_start) {
  move_atoms();
  assemble_at_atoms(at_start);
  progress_.HessCalc += 1;
}

// What every full evaluation sets: the gradient norm, and the magnitude sum
// that gradient acceptance compares the next predicted reductions with.
void MinimizerRun::after_full_evaluation() {
  progress_.norm_grad = blas_norm(n_, g_.data());
  engine_data_.energy_magnitude = breakdown_.magnitude;
}

// One interim report, the first time a new iterate reaches the threshold energy.
void MinimizerRun::report_energy_threshold() {
  if (energy_ <= interim_report_energy && threshold_report_pending_) {
    report_interim();
    threshold_report_pending_ = false;
  }
}

}  // namespace

void run_minimizer(MolecularSystem& system, const RunSettings& settings, HessianMatrix& hessian,
                   std::vector<double> start, int n, const MinimizeLimits& limits,
                   const MinimizeOptions& options, MinimizeProgress& progress, std::ostream& console,
                   const MinimizerHooks& hooks, MinimizerTimings* timings) {
  if (n < 0 || static_cast<std::size_t>(n) != start.size() ||
      static_cast<long long>(n) != 3LL * system.atom_count) {
    throw std::invalid_argument("run_minimizer: n must be the length of the starting point, 3N");
  }
  ScopedTimer timer(timings ? &timings->total : nullptr);
  MinimizerRun(system, settings, hessian, std::move(start), n, limits, options, progress, console, hooks, timings)
      .run();
}

}  // namespace kelbrix
