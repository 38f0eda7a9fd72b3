#include "minimize/minimizer_driver.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include "forcefield/evaluation.h"
#include "io/records.h"
#include "minimize/blas_level1.h"
#include "minimize/iteration_log.h"
#include "minimize/position_update.h"
#include "minimize/text_field.h"
#include "minimize/trust_region_engine.h"
#include "neighbor/neighbor_list_builder.h"

namespace kelbrix {

namespace {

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

const char* const stop_gradient = "CONVERGENCE: GTOL TEST SATISFIED";
const char* const stop_radius = "ERROR: TR RADIUS < TR_RADIUS_MIN";
const char* const stop_cg_limit = "ERROR: INNER CG ITERS > INNER_CG_ITERMAX";
const char* const stop_iterations = "ERROR: ITERS > ITERMAX";

// One minimization: the work vectors, the engine state and the pass loop.
class MinimizerRun {
 public:
  MinimizerRun(MolecularSystem& system, const RunSettings& settings, HessianMatrix& hessian,
               const std::vector<double>& start, int n, MinimizeRecord& record,
               const InterimReport& interim_report, Console& console, MinimizerTimings* timings)
      : system_(system), settings_(settings), hessian_(hessian), n_(n), record_(record),
        interim_report_(interim_report), console_(console), timings_(timings), x_(start),
        g_(n), s_(n), xc_(n), cg_(n), log_(console),
        engine_data_{x_, g_, s_, xc_, rows_, cg_, energy_} {}

  void run();

 private:
  bool pair_on() const { return settings_.pair_enabled == 1; }
  double* slot(double MinimizerTimings::*field) { return timings_ ? &(timings_->*field) : nullptr; }

  void move_atoms();
  void evaluate_trial();
  void evaluate_full(bool at_start);
  void log(const char* request) { log_.write(energy_, record_, breakdown_, request); }
  void prepare_engine_call();
  const char* record_new_iterate();
  const char* limit_test(bool new_iterate) const;
  void report_interim() {
    if (interim_report_) interim_report_(energy_);
  }
  void handle_stop(const char* message);

  MolecularSystem& system_;
  const RunSettings& settings_;
  HessianMatrix& hessian_;
  const int n_;
  MinimizeRecord& record_;
  const InterimReport& interim_report_;
  Console& console_;
  MinimizerTimings* timings_;

  std::vector<double> x_, g_, s_, xc_;
  CgWorkspace cg_;
  CompressedRows rows_;
  EnergyBreakdown breakdown_;
  double energy_ = 0.0;
  double delta_ = 0.0;
  std::string task_ = text_field("START");
  std::string outcome_ = step_outcome_initial();
  TrustRegionState state_;
  IterationLog log_;
  EngineTrace trace_;
  // Keeps the candidate pairs of its last search, so that the rebuild before
  // every evaluation re-tests only those while the atoms stay near; lists
  // only the pairs that interact (the others add nothing to any result).
  NeighborListBuilder neighbor_builder_{NeighborListBuilder::kDefaultSkinFraction,
                                        ListedPairs::interacting};
  EngineData engine_data_;
  bool threshold_report_pending_ = true;
  bool radius_report_ = false;
};

void MinimizerRun::move_atoms() {
  {
    ScopedTimer timer(slot(&MinimizerTimings::position_update));
    update_positions(system_, settings_, x_);
  }
  if (pair_on()) {
    ScopedTimer timer(slot(&MinimizerTimings::neighbor_build));
    neighbor_builder_.build(system_, settings_);
  }
}

void MinimizerRun::evaluate_trial() {
  move_atoms();
  ScopedTimer timer(slot(&MinimizerTimings::energy_only));
  energy_ = evaluate_energy(system_, settings_);
  if (timings_) ++timings_->energy_evaluations;
}

void MinimizerRun::evaluate_full(bool at_start) {
  move_atoms();
  {
    ScopedTimer timer(slot(&MinimizerTimings::hessian_pattern));
    if (at_start) hessian_.set_up_bonded_pattern(system_);
    if (pair_on() || at_start) hessian_.renew_pattern(system_, pair_on());
  }
  {
    ScopedTimer timer(slot(&MinimizerTimings::full_evaluation));
    energy_ = evaluate_energy_gradient_hessian(system_, settings_, hessian_.maps(),
                                               hessian_.store(), breakdown_, g_);
    if (timings_) ++timings_->full_evaluations;
  }
  {
    ScopedTimer timer(slot(&MinimizerTimings::compressed_rows));
    hessian_.convert_to_compressed_rows(rows_);
  }
  record_.HessCalc += 1;
}

void MinimizerRun::handle_stop(const char* message) {
  task_ = text_field(message);
  console_.write_record(records::ListRecord().text(task_).str());
  if (message == stop_gradient) update_positions(system_, settings_, x_);
  record_.Niter = state_.accepted_steps;
  record_.delta = delta_;
  record_.CGiter = state_.cg_total;
  log("CONV");
  console_.pause();
}

// Steps 1 to 6 of a pass: the evaluation the task asks for, then the log lines
// that belong before the engine call.
void MinimizerRun::prepare_engine_call() {
  const bool at_start = same_text(task_, "START");
  if (same_text(task_, "F")) evaluate_trial();
  if (at_start || same_text(task_, "GH")) {
    evaluate_full(at_start);
    record_.norm_grad = blas_norm(n_, g_.data());
  }
  if (at_start) {
    delta_ = record_.norm_grad;  // the initial radius is the initial gradient norm
    record_.E0 = energy_;
    record_.Niter = state_.accepted_steps;
    record_.delta = delta_;
    record_.CGiter = state_.cg_total;
    log("START");
  }
  if (same_text(outcome_, "UP")) {  // one line per rejected trial, a pass after it
    record_.CGiter = state_.cg_total;
    record_.delta = delta_;
    log("UNS");
  }
}

// Step 8 for a pass that returned a new iterate: record and log it, and apply
// the gradient and radius tests.  Returns the stop message, or null.
const char* MinimizerRun::record_new_iterate() {
  if (delta_ < record_.TR_RADIUS_MIN) radius_report_ = true;
  record_.function_value = state_.reference_energy;
  record_.Niter = state_.accepted_steps;
  record_.delta = delta_;
  record_.CGiter = state_.cg_total;
  log("GH");
  const char* stop = nullptr;
  if (record_.norm_grad <= record_.GTOL) {
    stop = stop_gradient;
  } else if (delta_ <= record_.TR_RADIUS_MIN) {
    stop = stop_radius;
  }
  if (energy_ <= interim_report_energy && threshold_report_pending_) {
    report_interim();
    threshold_report_pending_ = false;
  }
  return stop;
}

// Steps 9 to 11: the limits, tested after every engine call.
const char* MinimizerRun::limit_test(bool new_iterate) const {
  if (state_.cg_total > record_.Inner_CG_iter_max) return stop_cg_limit;
  if (state_.accepted_steps > record_.Niter_max) return stop_iterations;
  if (!new_iterate && delta_ <= record_.TR_RADIUS_MIN) return stop_radius;
  return nullptr;
}

void MinimizerRun::run() {
  record_.HessCalc = 0;
  for (;;) {
    prepare_engine_call();
    {
      ScopedTimer timer(slot(&MinimizerTimings::engine));
      trust_region_step(task_, state_, outcome_, delta_, n_, engine_data_, trace_);
    }
    const bool new_iterate = same_text(task_, "NEWX");
    const char* stop = new_iterate ? record_new_iterate() : nullptr;
    if (!stop) stop = limit_test(new_iterate);
    if (stop) handle_stop(stop);
    if (radius_report_) report_interim();
    if (stop) break;
  }
  console_.write_record(records::ListRecord().text(task_).str());
}

}  // namespace

void run_minimizer(MolecularSystem& system, const RunSettings& settings, HessianMatrix& hessian,
                   const std::vector<double>& start, int n, MinimizeRecord& record,
                   const InterimReport& interim_report, Console& console,
                   MinimizerTimings* timings) {
  if (n < 0 || static_cast<std::size_t>(n) != start.size() ||
      static_cast<long long>(n) != 3LL * system.atom_count) {
    throw std::invalid_argument("run_minimizer: n must be the length of the starting point, 3N");
  }
  ScopedTimer timer(timings ? &timings->total : nullptr);
  MinimizerRun(system, settings, hessian, start, n, record, interim_report, console, timings).run();
}

void run_minimizer(MolecularSystem& system, const RunSettings& settings, HessianMatrix& hessian,
                   const std::vector<double>& start, int n, MinimizeRecord& record,
                   const InterimReport& interim_report, Console& console) {
  run_minimizer(system, settings, hessian, start, n, record, interim_report, console, nullptr);
}

}  // namespace kelbrix
