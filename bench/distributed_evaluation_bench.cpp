// Usage: mpirun -np P distributed_evaluation_bench DIR SCRIPT [REPEATS]
//
// One energy and gradient of the deck SCRIPT in DIR cut among the P
// processes: the wall time of cutting it (grid, ghost exchange, local
// systems with their pair lists) and the best of REPEATS (default 5)
// evaluations (force field on the local system and the return of the ghost
// gradient), each the slowest process's, with the own atoms, ghost atoms
// and ghost copies per process.  Then one evaluation point with its Hessian
// (DistributedPoint: cut, evaluation, local Hessian) and the best of REPEATS
// products H v with whole vectors, the time per iteration of the inner solve
// on whole vectors and on each process's own entries, and the largest peak
// memory of a process.  Run with OMP_NUM_THREADS=1: one thread per
// process.  Every process reads the whole deck (the known limit of this
// step), so the reading is not timed.
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/program_driver.h"
#include "bench_deck.h"
#include "bench_support.h"
#include "distributed/distributed_evaluation.h"
#include "distributed/distributed_point.h"
#include "distributed/ghost_exchange.h"
#include "forcefield/evaluation.h"
#include "minimize/position_update.h"
#include "minimize/truncated_cg.h"
#include "neighbor/neighbor_list_builder.h"

using namespace kelbrix;

namespace {

// The slowest process's wall time of `work`, started together.
template <typename Work>
double slowest(const ProcessGroup& group, Work&& work) {
  MPI_Barrier(MPI_COMM_WORLD);
  const double start = bench::wall_seconds();
  work();
  return group.max(bench::wall_seconds() - start);
}

// The point's products, and nothing else: truncated_cg then iterates on
// whole vectors on every process.
class WholeVectorProducts : public SymmetricOperator {
 public:
  explicit WholeVectorProducts(const DistributedPoint& point, int n) : point_(point), n_(n) {}
  int n() const override { return n_; }
  void multiply(const double* v, double* y) const override { point_.multiply(v, y); }

 private:
  const DistributedPoint& point_;
  int n_;
};

struct SolveTimes {
  int iterations = 0;
  double whole = 0.0, own = 0.0;  // seconds per CG iteration, the best of the repeats
};

// The inner solve from the point's gradient, within a radius it does not
// reach and for at most 20 iterations, on whole vectors (every process all
// of them, each product gathered) and on each process's own entries.
SolveTimes time_solves(const ProcessGroup& group, const DistributedPoint& point, int repeats) {
  const std::vector<double>& g = point.gradient();
  const int n = static_cast<int>(g.size());
  const int most = std::min(20, n);
  std::vector<double> s(g.size());
  CgWorkspace work(n);
  const WholeVectorProducts whole(point, n);
  SolveTimes t;
  t.whole = t.own = 1e300;
  for (int r = 0; r < repeats; ++r) {
    CgResult result{};
    t.whole = std::min(t.whole, slowest(group, [&] {
      result = truncated_cg(SymmetricMatrixRef(whole), g, 1e30, most, work, s, CurvatureTest::relative);
    }) / std::max(1, result.iterations));
    t.own = std::min(t.own, slowest(group, [&] {
      result = point.truncated_cg(g, 1e30, most, s, CurvatureTest::relative);
    }) / std::max(1, result.iterations));
    t.iterations = result.iterations;
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const MpiSession session(argc, argv);
  const ProcessGroup group = ProcessGroup::world();
  if (argc < 3) {
    if (group.reports()) std::fprintf(stderr, "usage: distributed_evaluation_bench DIR SCRIPT [REPEATS]\n");
    return 2;
  }
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::filesystem::current_path(argv[1]);
  bench::Deck deck = bench::load_deck(argv[2]);
  if (const auto refused = undistributed_feature(deck.settings)) {
    if (group.reports()) std::fprintf(stderr, "%s\n", refused->c_str());
    return 2;
  }
  update_positions(deck.system, deck.settings, setup_coordinates(deck.system));
  DistributedSystem d;
  const double cut = slowest(group, [&] { d = distribute(group, deck.system, deck.settings); });
  double best = 1e300;
  double energy = 0.0;
  for (int r = 0; r < repeats; ++r) {
    best = std::min(best, slowest(group, [&] { energy = evaluate_energy_gradient(group, d.local, deck.settings).energy; }));
  }
  const double own = static_cast<double>(d.local.owned);
  const double ghosts = static_cast<double>(d.local.id.size() - d.local.owned);
  const double copies = static_cast<double>(d.local.ghost_copies);
  const double pairs = d.local.system.neighbor_list.pair_count;
  const double most[] = {group.max(own), group.max(ghosts), group.max(copies), group.max(pairs)};
  // The cut above freed first, so that the peak is one point's; before the
  // single-process comparison below, whose Hessian would count in rank 0's.
  d = DistributedSystem{};
  DistributedPoint point;
  const double full = slowest(group, [&] {
    point.evaluate(group, deck.system, deck.settings, PointNeed::energy_gradient_hessian);
  });
  const std::size_t n = 3 * static_cast<std::size_t>(deck.system.atom_count);
  std::vector<double> v(n), y(n);
  for (std::size_t k = 0; k < n; ++k) v[k] = std::sin(0.37 * static_cast<double>(k));
  double best_product = 1e300;
  for (int r = 0; r < repeats; ++r) {
    best_product = std::min(best_product, slowest(group, [&] { point.multiply(v.data(), y.data()); }));
  }
  const SolveTimes solves = time_solves(group, point, repeats);
  const double peak = group.max(static_cast<double>(bench::peak_memory_kb()));
  if (group.reports()) {
    std::printf("point with Hessian %.3f s, H v %.4f s (best of %d), largest peak memory of a process %.0f KiB\n",
                full, best_product, repeats, peak);
    std::printf("inner solve per CG iteration (%d iterations): on whole vectors %.3g s, on the own entries %.3g s\n",
                solves.iterations, solves.whole, solves.own);
  }
  if (group.size() == 1) {  // the whole system as kelbrix evaluates it, for comparison
    const double list = slowest(group, [&] { build_neighbor_list(deck.system, deck.settings); });
    double plain = 1e300;
    for (int r = 0; r < repeats; ++r) {
      plain = std::min(plain, slowest(group, [&] {
        EnergyBreakdown breakdown;
        std::vector<double> gradient;
        evaluate_energy_gradient(deck.system, deck.settings, breakdown, gradient);
      }));
    }
    std::printf("whole system: neighbor list %.3f s, energy+gradient %.3f s\n", list, plain);
    HessianMatrix hessian(deck.system);
    const double assembly = slowest(group, [&] {
      hessian.set_up_bonded_pattern(deck.system);
      hessian.renew_pattern(deck.system, deck.settings.pair_enabled);
      EnergyBreakdown breakdown;
      std::vector<double> gradient;
      evaluate_energy_gradient_hessian(deck.system, deck.settings, hessian, breakdown, gradient);
    });
    double plain_product = 1e300;
    for (int r = 0; r < repeats; ++r) {
      plain_product = std::min(plain_product, slowest(group, [&] {
        hessian_product(SymmetricMatrixRef(hessian.rows()), v.data(), y.data());
      }));
    }
    std::printf("whole system: pattern and energy+gradient+Hessian %.3f s, H v %.4f s\n", assembly, plain_product);
  }
  if (group.reports()) {
    std::printf("processes %d atoms %d energy %.12g\n", group.size(), deck.system.atom_count, energy);
    std::printf("cut %.3f s, energy+gradient %.3f s (best of %d)\n", cut, best, repeats);
    std::printf("per process at most: own atoms %.0f ghost atoms %.0f ghost copies %.0f pairs %.0f\n", most[0],
                most[1], most[2], most[3]);
    std::printf("peak memory of rank 0: %ld KiB\n", bench::peak_memory_kb());
  }
  return 0;
}
