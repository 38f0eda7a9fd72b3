#include "minimize/trust_region_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "io/records.h"
#include "minimize/protocol_texts.h"
#include "minimize_test_support.h"

namespace kelbrix {
namespace {

using testing::padded;

// The engine on the quadratic E(x) = x.Ax/2 + b.x with A = diag(1, 1), b = (3, 4),
// started at x = 0: g = b, the first full step -b leaves a ball of radius 1.
class Engine : public testing::InTempDir {
 protected:
  Engine() { refresh_gradient(); }

  double quadratic(const std::vector<double>& p) const {
    return 0.5 * (p[0] * p[0] + p[1] * p[1]) + 3.0 * p[0] + 4.0 * p[1];
  }
  void refresh_gradient() {
    g = {x[0] + 3.0, x[1] + 4.0};
    energy = quadratic(x);
  }
  void call() { request = trust_region_step(request, state, outcome, delta, 2, data, trace); }

  std::vector<double> x{0.0, 0.0}, g, s{0, 0}, xc{0, 0};
  CompressedRows rows = testing::rows_from_dense({{1, 0}, {0, 1}});
  CgWorkspace cg{2};
  double energy = 0.0;
  double delta = 1.0;
  EngineRequest request = EngineRequest::start;
  StepOutcome outcome = StepOutcome::none;
  TrustRegionState state;
  EngineTrace trace;
  EngineData data{x, g, s, xc, rows, cg, energy};
};

TEST_F(Engine, StateTransitionsOfAnAcceptedStep) {
  call();  // START: COMPUTE
  EXPECT_EQ(request, EngineRequest::evaluate_energy);
  EXPECT_EQ(state.work, EngineWork::evaluate);
  EXPECT_EQ(state.cg_total, 1);
  EXPECT_EQ(state.reference_energy, 0.0);
  EXPECT_DOUBLE_EQ(x[0], -0.6);  // trial point on the boundary along -g
  EXPECT_DOUBLE_EQ(x[1], -0.8);
  EXPECT_DOUBLE_EQ(state.predicted_reduction, 4.5);  // -(g.s + s.s/2) = 5 - 0.5

  energy = quadratic(x);  // the driver's "F" evaluation: -4.5, a decrease
  call();
  EXPECT_EQ(request, EngineRequest::evaluate_gradient_hessian);
  EXPECT_EQ(outcome, StepOutcome::accepted);
  EXPECT_EQ(state.accepted_steps, 1);
  EXPECT_EQ(state.work, EngineWork::new_iterate);
  // Rule 1 alone (a = p, alpha = 5): max(1, min(10, 3)) = 3.
  EXPECT_DOUBLE_EQ(delta, 3.0);

  refresh_gradient();  // the driver's "GH" evaluation
  const std::vector<double> accepted = x;
  call();
  EXPECT_EQ(request, EngineRequest::new_iterate);
  EXPECT_EQ(state.work, EngineWork::compute);
  EXPECT_EQ(x, accepted);
  EXPECT_EQ(state.reference_energy, 0.0);  // the energy the accepted step started from

  call();  // NEWX: the next step from the new iterate
  EXPECT_EQ(request, EngineRequest::evaluate_energy);
  EXPECT_EQ(state.work, EngineWork::evaluate);
  EXPECT_DOUBLE_EQ(state.reference_energy, -4.5);
  EXPECT_EQ(xc, accepted);
}

TEST_F(Engine, RejectedTrialRestoresTheIterateAndComputesTheNextStepAtOnce) {
  call();
  const int cg_after_first = state.cg_total;
  energy = 1.0;  // an increase
  call();
  EXPECT_EQ(request, EngineRequest::evaluate_energy);
  EXPECT_EQ(outcome, StepOutcome::rejected);
  EXPECT_EQ(state.accepted_steps, 0);
  EXPECT_EQ(state.work, EngineWork::evaluate);
  EXPECT_EQ(energy, 0.0);  // restored to the reference energy
  EXPECT_EQ(xc, (std::vector<double>{0.0, 0.0}));
  EXPECT_LT(delta, 1.0);
  EXPECT_GT(state.cg_total, cg_after_first);
  // The new trial point is the iterate plus a step on the smaller boundary.
  EXPECT_NEAR(std::hypot(x[0], x[1]), delta, 1e-15);
}

TEST_F(Engine, NanTrialEnergyIsRejectedWithAQuarterStepRadius) {
  call();
  energy = std::numeric_limits<double>::quiet_NaN();
  call();
  EXPECT_EQ(outcome, StepOutcome::rejected);
  // Rule 1 gives 3, rule 5 min(0.25 * ||s||, 1.5) with ||s|| = 1.
  EXPECT_DOUBLE_EQ(delta, 0.25);
  EXPECT_EQ(energy, 0.0);
}

// Coincident atoms give infinite energies of either sign: an energy of minus
// infinity is no decrease to accept, and neither sign may leave the radius as
// it was, or the same trial would come back.
TEST_F(Engine, InfiniteTrialEnergyIsRejectedAndShrinksTheRadius) {
  for (const double trial : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    request = EngineRequest::start;
    x = {0.0, 0.0};
    refresh_gradient();
    delta = 1.0;
    call();
    energy = trial;
    call();
    EXPECT_EQ(request, EngineRequest::evaluate_energy) << trial;
    EXPECT_EQ(outcome, StepOutcome::rejected) << trial;
    EXPECT_TRUE(std::isfinite(delta)) << trial;
    EXPECT_LT(delta, 1.0) << trial;
    EXPECT_EQ(energy, 0.0) << trial;
  }
}

TEST_F(Engine, TinyDecreaseIsAcceptedWhileTheRadiusShrinks) {
  call();
  energy = -1e-12;
  call();
  EXPECT_EQ(request, EngineRequest::evaluate_gradient_hessian);
  EXPECT_LT(delta, 1.0);
}

TEST_F(Engine, TraceRecordsPerCallStepAndAcceptance) {
  call();
  const double first_component = s[0];
  const double predicted = state.predicted_reduction;
  energy = quadratic(x);
  const double actual = 0.0 - energy;
  call();
  refresh_gradient();
  call();
  call();
  trace = EngineTrace();  // closes the file
  const std::vector<std::string> lines = testing::read_lines(engine_trace_file_name);
  const std::string blank = " ";
  const auto call_record = [&](const char* t, const char* w) {
    return blank + padded(t) + " " + padded(w);
  };
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], records::ListRecord().real(first_component).str());
  EXPECT_EQ(lines[1], call_record("F", "COMPUTE"));
  EXPECT_EQ(lines[2], records::ListRecord().real(predicted).text(" ").real(actual).str());
  EXPECT_EQ(lines[3], records::ListRecord().text(padded("GH")).text(" ").text(padded("EVALUATE"))
                          .text(" ").real(0.0).str());
  EXPECT_EQ(lines[4], call_record("GH", "EVALUATE"));
  EXPECT_EQ(lines[5], call_record("NEWX", "NEWX"));
  EXPECT_EQ(lines[7], call_record("F", "COMPUTE"));
}

TEST(ProtocolTexts, TraceFieldsAreSixtyCharacters) {
  EXPECT_EQ(work_text(EngineWork::compute), padded("COMPUTE"));
  EXPECT_EQ(work_text(EngineWork::evaluate), padded("EVALUATE"));
  EXPECT_EQ(work_text(EngineWork::new_iterate), padded("NEWX"));
  EXPECT_EQ(request_text(EngineRequest::start), padded("START"));
  EXPECT_EQ(request_text(EngineRequest::evaluate_energy), padded("F"));
  EXPECT_EQ(request_text(EngineRequest::evaluate_gradient_hessian), padded("GH"));
  EXPECT_EQ(request_text(EngineRequest::new_iterate), padded("NEWX"));
}

}  // namespace
}  // namespace kelbrix
