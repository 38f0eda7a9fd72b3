#include "minimize/minimizer_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "driver_test_systems.h"
#include "minimize/engine_trace.h"
#include "minimize/iteration_log.h"
#include "forcefield/evaluation.h"
#include "io/input_error.h"
#include "neighbor/neighbor_list_builder.h"
#include "minimize_test_support.h"

namespace kelbrix {
namespace {

using testing::DriverCase;
using testing::DriverRun;
using testing::padded;

const char* const gradient_stop = "CONVERGENCE: GTOL TEST SATISFIED";
const char* const radius_stop = "ERROR: TR RADIUS < TR_RADIUS_MIN";
const char* const cg_stop = "ERROR: INNER CG ITERS > INNER_CG_ITERMAX";
const char* const iteration_stop = "ERROR: ITERS > ITERMAX";
const char* const no_finite_stop = "ERROR: NO FINITE STEP FROM THE LAST ITERATE";

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The stop message is written as a list-directed record at the stop and again
// at exit; the stop hook is called once, between the two.
void expect_stop(const DriverRun& run, const char* message) {
  const std::string record = " " + padded(message) + "\n";
  EXPECT_EQ(count_of(run.console, record), 2u) << run.console;
  EXPECT_EQ(run.stops.size(), 1u);
  EXPECT_EQ(count_of(run.console_at_stop, record), 1u);
  EXPECT_EQ(run.console, run.console_at_stop + record);
}

std::string log_stop_line() {
  const auto lines = testing::read_lines(iteration_log_file_name);
  return lines.size() >= 2 ? lines[lines.size() - 2] : std::string();
}

double distance_between_atoms(const MolecularSystem& s) {
  double sum = 0.0;
  for (int c = atom_column::x; c <= atom_column::z; ++c) {
    const double d = s.atoms(2, c) - s.atoms(1, c);
    sum += d * d;
  }
  return std::sqrt(sum);
}

class Driver : public testing::InTempDir {};

TEST_F(Driver, BondedPairConvergesInOneNewtonStep) {
  DriverCase c = testing::bonded_pair(2.0);
  const DriverRun run = run_driver(c);
  expect_stop(run, gradient_stop);
  EXPECT_EQ(c.progress.Niter, 1);
  EXPECT_EQ(c.progress.HessCalc, 2);
  EXPECT_EQ(c.progress.E0, 1.0);              // K (r - r0)^2
  EXPECT_EQ(c.progress.function_value, 1.0);  // one accepted step behind
  EXPECT_NEAR(distance_between_atoms(c.system), 1.0, 1e-12);
  EXPECT_NE(log_stop_line().find("CONVERGENCE: GRADTOL SATISFIED"), std::string::npos);
  EXPECT_TRUE(run.interim_energies.empty());
  EXPECT_EQ(run.stops, std::vector<StopReason>{StopReason::gradient_converged});
  EXPECT_EQ(c.start[3], 2.0);  // the start point is not changed
}

TEST_F(Driver, GradientTestIsNeverAppliedAtTheStartPoint) {
  DriverCase c = testing::bonded_pair(1.001);
  c.limits.GTOL = 1.0;  // far above the initial gradient norm
  const DriverRun run = run_driver(c);
  expect_stop(run, gradient_stop);
  EXPECT_LT(c.progress.norm_grad, 1e-12);
  EXPECT_EQ(c.progress.Niter, 1);
  EXPECT_EQ(c.progress.HessCalc, 2);
}

TEST_F(Driver, IterationLimitZeroStopsInThePassThatAcceptsTheFirstStep) {
  DriverCase c = testing::bonded_pair(2.0);
  c.limits.Niter_max = 0;
  const DriverRun run = run_driver(c);
  expect_stop(run, iteration_stop);
  EXPECT_EQ(c.progress.HessCalc, 1);  // stopped before the accepted point's full evaluation
  EXPECT_EQ(c.progress.Niter, 1);
  EXPECT_EQ(c.progress.function_value, 0.0);  // no new iterate was recorded
  EXPECT_NE(log_stop_line().find("STOP: MAXIMUM NUMBER OF ITERATION REACHED"), std::string::npos);
  // The atom table holds the last evaluated point, the accepted trial.
  EXPECT_NEAR(distance_between_atoms(c.system), 1.0, 1e-12);
}

TEST_F(Driver, RadiusAtOrAboveTheMinimumStopsWithoutAnInterimReport) {
  DriverCase probe = testing::bonded_pair(2.0);
  probe.limits.Niter_max = 0;
  run_driver(probe);
  const double initial_radius = probe.progress.norm_grad;  // the radius is the initial gradient norm

  for (const double minimum : {initial_radius, std::nextafter(initial_radius, 10.0)}) {
    DriverCase c = testing::bonded_pair(2.0);
    c.limits.TR_RADIUS_MIN = minimum;
    const DriverRun run = run_driver(c);
    expect_stop(run, radius_stop);
    // The radius flag is only raised at new iterates; this run stopped before one.
    EXPECT_TRUE(run.interim_energies.empty());
    EXPECT_EQ(c.progress.function_value, 0.0);
    EXPECT_EQ(c.progress.delta, initial_radius);
    EXPECT_NE(log_stop_line().find("STOP: TRUST REGION RADIUS < MIN RADIUS"), std::string::npos);
  }

  DriverCase below = testing::bonded_pair(2.0);
  below.limits.TR_RADIUS_MIN = std::nextafter(initial_radius, 0.0);
  expect_stop(run_driver(below), gradient_stop);
}

TEST_F(Driver, CgLimitAppliesToTheTotalOfTheWholeRun) {
  DriverCase free_run = testing::lennard_jones_cluster(1.0, 0.05);
  run_driver(free_run);
  const int total = free_run.progress.CGiter;
  const int n = static_cast<int>(free_run.start.size());
  ASSERT_GT(total, 2 * n);  // more than any single solve can take

  DriverCase c = testing::lennard_jones_cluster(1.0, 0.05);
  c.limits.Inner_CG_iter_max = n;  // no single solve exceeds n iterations
  const DriverRun run = run_driver(c);
  expect_stop(run, cg_stop);
  EXPECT_GT(c.progress.CGiter, n);
  EXPECT_GE(c.progress.Niter, 1);
  EXPECT_NE(log_stop_line().find("STOP: MAXIMUM NUMBER OF INNER CG ITERATIONS REACHED"),
            std::string::npos);
}

TEST_F(Driver, CgLimitCanStopBeforeTheFirstTrialIsEvaluated) {
  DriverCase c = testing::lennard_jones_cluster(1.0, 0.05);
  c.limits.Inner_CG_iter_max = 0;
  const DriverRun run = run_driver(c);
  expect_stop(run, cg_stop);
  EXPECT_EQ(c.progress.HessCalc, 1);
  EXPECT_EQ(c.progress.Niter, 0);
  EXPECT_EQ(c.progress.function_value, 0.0);
}

TEST_F(Driver, EnergyThresholdReportIsWrittenOncePerRun) {
  DriverCase c = testing::lennard_jones_cluster(20.0, 0.05);  // minimum near -886.5
  c.limits.GTOL = 2e-3;  // gradients scale with epsilon
  const DriverRun run = run_driver(c);
  expect_stop(run, gradient_stop);
  ASSERT_GE(c.progress.Niter, 2);
  ASSERT_EQ(run.interim_energies.size(), 1u);
  EXPECT_LE(run.interim_energies[0], interim_report_energy);
}

TEST_F(Driver, EveryRejectedTrialGetsOneLineAndEveryAcceptedStepOneFullEvaluation) {
  DriverCase c = testing::lennard_jones_cluster(1.0, 0.15);
  c.start[0] += 0.35;  // a rough start, so that some trials are rejected
  run_driver(c);
  const auto log = testing::read_lines(iteration_log_file_name);
  const auto trace = testing::read_lines(engine_trace_file_name);
  const auto rejected = static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& l) {
    return l.find("UNSUCCESSFUL ITERATION") != std::string::npos;
  }));
  // Step records hold one real: a leading blank and 24 characters.
  const auto steps = static_cast<int>(std::count_if(trace.begin(), trace.end(),
                                                    [](const std::string& l) { return l.size() == 25; }));
  EXPECT_EQ(c.progress.HessCalc, c.progress.Niter + 1);
  EXPECT_EQ(steps, c.progress.Niter + rejected);
  EXPECT_EQ(static_cast<int>(log.size()), 14 + c.progress.Niter + rejected + 3);
}

TEST_F(Driver, TimingBreakdownLeavesEveryOutputUnchanged) {
  const auto read = [](const char* name) {
    std::ifstream in(name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  DriverCase plain = testing::lennard_jones_cluster(1.0, 0.05);
  const DriverRun plain_run = run_driver(plain);
  const std::string plain_log = read(iteration_log_file_name);
  const std::string plain_trace = read(engine_trace_file_name);

  MinimizerTimings timings;
  DriverCase timed = testing::lennard_jones_cluster(1.0, 0.05);
  const DriverRun timed_run = run_driver(timed, &timings);
  EXPECT_EQ(timed_run.console, plain_run.console);
  EXPECT_EQ(read(iteration_log_file_name), plain_log);
  EXPECT_EQ(read(engine_trace_file_name), plain_trace);
  EXPECT_EQ(timings.full_evaluations, timed.progress.HessCalc);
  EXPECT_GT(timings.energy_evaluations, 0);
  EXPECT_GE(timings.total, timings.engine);
}

// The evaluations of the process itself, made behind the interface of
// evaluations made elsewhere: the neighbor list and the Hessian as the
// minimizer makes them, the Hessian known by its products.
class OwnEvaluations : public OffloadedEvaluations, public SymmetricOperator {
 public:
  OwnEvaluations(const MolecularSystem& system, const RunSettings& settings) : settings_(settings), hessian_(system) {}
  double energy(MolecularSystem& system) override {
    place(system);
    return evaluate_energy(system, settings_);
  }
  double energy_gradient(MolecularSystem& system, EnergyBreakdown& breakdown, std::vector<double>& g) override {
    place(system);
    return evaluate_energy_gradient(system, settings_, breakdown, g);
  }
  double energy_gradient_hessian(MolecularSystem& system, EnergyBreakdown& breakdown,
                                 std::vector<double>& g) override {
    place(system);
    if (first_) hessian_.set_up_bonded_pattern(system);
    if (settings_.pair_enabled || first_) hessian_.renew_pattern(system, settings_.pair_enabled);
    first_ = false;
    return evaluate_energy_gradient_hessian(system, settings_, hessian_, breakdown, g);
  }
  const SymmetricOperator& hessian() const override { return *this; }
  int n() const override { return hessian_.rows().n(); }
  void multiply(const double* v, double* y) const override { hessian_product(hessian_.rows(), v, y); }

 private:
  void place(MolecularSystem& system) {
    if (settings_.pair_enabled) builder_.build(system, settings_);
  }
  const RunSettings& settings_;
  HessianMatrix hessian_;
  NeighborListBuilder builder_{ListedPairs::interacting};
  bool first_ = true;
};

// A run whose evaluations are made elsewhere takes the steps of the run that
// makes them itself, and a process that leaves the files to another writes
// none but echoes the same log.
TEST_F(Driver, EvaluationsMadeElsewhereTakeTheSameSteps) {
  const auto read = [](const char* name) {
    std::ifstream in(name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const auto& make : {+[] { return testing::lennard_jones_cluster(1.0, 0.05); }, +[] { return testing::flexible_chain(); }}) {
    DriverCase plain = make();
    const DriverRun plain_run = run_driver(plain);
    const std::string plain_log = read(iteration_log_file_name);
    const std::string plain_trace = read(engine_trace_file_name);

    DriverCase elsewhere = make();
    OwnEvaluations evaluations(elsewhere.system, elsewhere.settings);
    const DriverRun run = run_driver(elsewhere, nullptr, &evaluations);
    EXPECT_EQ(run.console, plain_run.console);
    EXPECT_EQ(read(iteration_log_file_name), plain_log);
    EXPECT_EQ(read(engine_trace_file_name), plain_trace);

    std::filesystem::remove(iteration_log_file_name);
    std::filesystem::remove(engine_trace_file_name);
    DriverCase silent = make();
    OwnEvaluations silent_evaluations(silent.system, silent.settings);
    EXPECT_EQ(run_driver(silent, nullptr, &silent_evaluations, false).console, plain_run.console);
    EXPECT_FALSE(std::filesystem::exists(iteration_log_file_name));
    EXPECT_FALSE(std::filesystem::exists(engine_trace_file_name));
  }
}

// Limits below zero make two stop conditions hold at once: the run stops on the
// CG limit, tested first in a pass, and the log names the iteration limit,
// first in its own order.
TEST_F(Driver, LogNamesTheFirstConditionInItsOwnOrder) {
  DriverCase c = testing::bonded_pair(2.0);
  c.limits.Niter_max = -1;
  c.limits.Inner_CG_iter_max = -1;
  const DriverRun run = run_driver(c);
  expect_stop(run, cg_stop);
  EXPECT_EQ(run.stops, std::vector<StopReason>{StopReason::cg_limit_exceeded});
  EXPECT_NE(log_stop_line().find("STOP: MAXIMUM NUMBER OF ITERATION REACHED"), std::string::npos);
}

// A gradient of exactly zero at the start admits no step: the run converges
// there, whatever the limits, with the start as its result, and a log whose
// Ek/E0 is 1 even at zero energy.
TEST_F(Driver, ZeroGradientAtTheStartIsConvergence) {
  struct Case {
    const char* what;
    DriverCase system;
  };
  DriverCase no_atoms;
  no_atoms.set_limits(0.0, 1e-6, 10, 10);
  DriverCase negative_limits;
  negative_limits.set_limits(-1.0, -1.0, -1, -1);
  DriverCase bond_at_rest = testing::bonded_pair(1.0);
  DriverCase cluster_without_pairs = testing::lennard_jones_cluster(1.0, 0.05);
  cluster_without_pairs.settings.pair_enabled = false;  // every energy and force is zero
  DriverCase single_atom = testing::lennard_jones_cluster(1.0, 0.0);
  single_atom.set_atoms({{0.5, 0.5, 0.5}});
  Case cases[] = {{"no atoms", no_atoms},
                  {"no atoms, negative limits", negative_limits},
                  {"a bond at its rest length", bond_at_rest},
                  {"a cluster with the pair term off", cluster_without_pairs},
                  {"one atom", single_atom}};
  for (Case& c : cases) {
    const DriverRun run = run_driver(c.system);
    expect_stop(run, gradient_stop);
    EXPECT_EQ(run.stops, std::vector<StopReason>{StopReason::gradient_converged}) << c.what;
    EXPECT_EQ(c.system.progress.Niter, 0) << c.what;
    EXPECT_EQ(c.system.progress.HessCalc, 1) << c.what;
    EXPECT_NE(log_stop_line().find("CONVERGENCE: GRADTOL SATISFIED"), std::string::npos) << c.what;
    const auto log = testing::read_lines(iteration_log_file_name);
    ASSERT_GE(log.size(), 4u) << c.what;
    EXPECT_EQ(log[log.size() - 4].substr(0, 6), "     0") << c.what;
    EXPECT_EQ(log[log.size() - 4].substr(90, 12), "    1.00E+00") << c.what;
    EXPECT_TRUE(std::filesystem::exists(engine_trace_file_name)) << c.what;
    for (int a = 1; a <= c.system.system.atom_count; ++a) {
      EXPECT_EQ(c.system.system.atoms(a, atom_column::x), c.system.start[coordinate_index(a, 1)]) << c.what;
    }
  }
}

TEST_F(Driver, RejectsAStartPointOfTheWrongLength) {
  DriverCase c = testing::bonded_pair(2.0);
  c.start.pop_back();
  EXPECT_THROW(run_driver(c), std::invalid_argument);
}

// A starting point with coincident atoms is bad input: the message names both
// atoms and their separation, and nothing is written.
TEST_F(Driver, CoincidentAtomsAtTheStartAreReportedWithTheirIds) {
  DriverCase bonded = testing::bonded_pair(0.0);
  bonded.system.data_file_name = "pair.data";
  try {
    run_driver(bonded);
    ADD_FAILURE() << "no InputError";
  } catch (const InputError& error) {
    EXPECT_STREQ(error.what(),
                 "pair.data: the gradient at the starting point is not finite: atoms 1 and 2 are 0 apart (bond 1)");
  }
  EXPECT_FALSE(std::filesystem::exists(iteration_log_file_name));
  EXPECT_FALSE(std::filesystem::exists(engine_trace_file_name));

  DriverCase cluster = testing::lennard_jones_cluster(1.0, 0.0);
  for (int k = 0; k < 3; ++k) cluster.start[coordinate_index(9, k + 1)] = cluster.start[coordinate_index(4, k + 1)];
  try {
    run_driver(cluster);
    ADD_FAILURE() << "no InputError";
  } catch (const InputError& error) {
    EXPECT_EQ(error.cause(),
              "the energy at the starting point is not finite: atoms 4 and 9 are 0 apart (a pair within the cut-off)");
  }
}

// A bond with rest length 0 has its minimum where its atoms coincide: the
// first Newton step lands there with energy 0 and is accepted, but the
// gradient there is NaN, and no step can follow.  The run stops on that at
// once, with the starting point, the log's last iterate, as its result.
TEST_F(Driver, AnAcceptedPointWithoutAFiniteGradientEndsTheRunAtTheLastIterate) {
  DriverCase c = testing::bonded_pair(2.0);
  c.system.bonds(1, bond_column::r0) = 0.0;
  c.set_limits(1e-14, 1e-10, 100, std::numeric_limits<std::int32_t>::max());
  const DriverRun run = run_driver(c);
  expect_stop(run, no_finite_stop);
  EXPECT_EQ(run.stops, std::vector<StopReason>{StopReason::no_finite_step});
  EXPECT_NE(log_stop_line().find("STOP: NO FINITE STEP FROM THE LAST ITERATE"), std::string::npos);
  EXPECT_EQ(distance_between_atoms(c.system), 2.0);
  const auto log = testing::read_lines(iteration_log_file_name);
  EXPECT_EQ(log[log.size() - 4].substr(0, 6), "     0");
  for (const std::string& line : log) EXPECT_EQ(line.find("NaN"), std::string::npos) << line;
}

// The actual reductions of the accepted steps, in full precision, from the
// trace: the records of two reals and nothing else.
std::vector<double> accepted_reductions() {
  std::vector<double> reductions;
  for (const std::string& line : testing::read_lines(engine_trace_file_name)) {
    std::istringstream words(line);
    double predicted = 0.0, actual = 0.0;
    std::string rest;
    if (words >> predicted >> actual && !(words >> rest)) reductions.push_back(actual);
  }
  return reductions;
}

// A fene bond stretched to R0 or beyond has infinite energy: such trials are
// rejected like any non-finite one, the radius shrinks and the run goes on to
// the minimum, each bond shorter than R0.
TEST_F(Driver, FeneTrialsBeyondTheMaximumLengthAreRejectedAndTheRunGoesOn) {
  for (const StepAcceptance acceptance : {StepAcceptance::energy, StepAcceptance::gradient}) {
    DriverCase c = testing::compressed_fene_chain();
    c.options.acceptance = acceptance;
    const DriverRun run = run_driver(c);
    expect_stop(run, gradient_stop);
    const std::vector<std::string> lines = testing::read_lines(iteration_log_file_name);
    const auto first_rejection = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("UNSUCCESSFUL ITERATION") != std::string::npos;
    });
    ASSERT_NE(first_rejection, lines.end());
    EXPECT_NE(first_rejection->find("Infinity"), std::string::npos) << *first_rejection;
    EXPECT_GE(c.progress.Niter, 1);
    EXPECT_LE(c.progress.norm_grad, c.limits.GTOL);
    const double energy = evaluate_energy(c.system, c.settings);
    EXPECT_TRUE(std::isfinite(energy));
    EXPECT_LT(energy, c.progress.E0);
    for (int b = 1; b <= 2; ++b) {
      double sum = 0.0;
      for (int k = atom_column::x; k <= atom_column::z; ++k) {
        const double d = c.system.atoms(b + 1, k) - c.system.atoms(b, k);
        sum += d * d;
      }
      EXPECT_LT(std::sqrt(sum), 1.5) << "bond " << b;
    }
  }
}

// A fene bond at or beyond R0 at the start is bad input, named with the bond's limit.
TEST_F(Driver, FeneBondBeyondItsMaximumAtTheStartIsReported) {
  DriverCase c = testing::compressed_fene_chain();
  c.system.data_file_name = "chain.data";
  c.start[6] = 3.4;  // atom 3 at x = 3.4: bond 2 is 2.55049 long
  try {
    run_driver(c);
    ADD_FAILURE() << "no InputError";
  } catch (const InputError& error) {
    EXPECT_STREQ(error.what(),
                 "chain.data: the energy at the starting point is not finite: atoms 2 and 3 are 2.55049 apart "
                 "(bond 2: a fene bond is shorter than R0 = 1.5)");
  }
}

// The Niter of the last iteration line of the log.
int last_logged_iterate() {
  int last = -1;
  for (const std::string& line : testing::read_lines(iteration_log_file_name)) {
    std::istringstream words(line);
    int niter = 0;
    double energy = 0.0;
    if (line.size() == 130 && words >> niter >> energy) last = niter;
  }
  return last;
}

// An interruption in any pass stops the run after the engine call of that
// pass, with the atom table at the last iterate of the log: its energy is the
// start's less the reductions of the logged steps, whether the pass left a
// trial pending, an accepted point waiting for its full evaluation, or a new
// iterate.
TEST_F(Driver, InterruptionInAnyPassKeepsTheLastIterateOfTheLog) {
  for (int pass = 1; pass <= 60; ++pass) {
    DriverCase c = testing::flexible_chain();
    std::ostringstream out;
    std::vector<StopReason> stops;
    MinimizerHooks hooks;
    hooks.stopped = [&stops](StopReason reason) { stops.push_back(reason); };
    int passes = 0;
    hooks.interrupt_requested = [&passes, pass] { return ++passes == pass; };
    HessianMatrix hessian(c.system);
    run_minimizer(c.system, c.settings, hessian, c.start, static_cast<int>(c.start.size()), c.limits, c.options,
                  c.progress, out, hooks);
    ASSERT_EQ(stops, std::vector<StopReason>{StopReason::interrupted}) << "pass " << pass << "\n" << out.str();
    EXPECT_NE(log_stop_line().find("STOP: RUN INTERRUPTED, LAST ACCEPTED ITERATE KEPT"), std::string::npos);
    EXPECT_NE(out.str().find(" INTERRUPTED: LAST ACCEPTED ITERATE KEPT"), std::string::npos);

    const std::vector<double> reductions = accepted_reductions();
    const int logged = last_logged_iterate();
    ASSERT_GE(logged, 0);
    ASSERT_LE(logged, static_cast<int>(reductions.size()));
    double expected = c.progress.E0;
    for (int k = 0; k < logged; ++k) expected -= reductions[static_cast<std::size_t>(k)];
    build_neighbor_list(c.system, c.settings);
    EXPECT_NEAR(evaluate_energy(c.system, c.settings), expected, 1e-11) << "pass " << pass << ", iterate " << logged;
    if (pass == 1) {  // the engine has only proposed a trial: the start is kept
      for (int a = 1; a <= c.system.atom_count; ++a) {
        EXPECT_EQ(c.system.atoms(a, atom_column::x), c.start[coordinate_index(a, 1)]);
      }
    }
  }
}

}  // namespace
}  // namespace kelbrix
