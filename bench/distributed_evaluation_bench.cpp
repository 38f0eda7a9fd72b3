// Usage: mpirun -np P distributed_evaluation_bench DIR SCRIPT [REPEATS]
//
// One energy and gradient of the deck SCRIPT in DIR cut among the P
// processes: the wall time of cutting it (grid, ghost exchange, local
// systems with their pair lists) and the best of REPEATS (default 5)
// evaluations (force field on the local system and the return of the ghost
// gradient), each the slowest process's, with the own atoms, ghost atoms
// and ghost copies per process.  Run with OMP_NUM_THREADS=1: one thread per
// process.  Every process reads the whole deck (the known limit of this
// step), so the reading is not timed.
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/program_driver.h"
#include "bench_deck.h"
#include "bench_support.h"
#include "distributed/distributed_evaluation.h"
#include "distributed/ghost_exchange.h"
#include "forcefield/evaluation.h"
#include "minimize/position_update.h"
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
