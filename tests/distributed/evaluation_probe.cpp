// Usage: evaluation_probe DIR SCRIPT   (under mpirun)
//
// Reads the deck SCRIPT in DIR on every process as kelbrix reads it, cuts it
// among the processes, evaluates energy and gradient there and on rank 0 for
// the whole system, and prints both with their deviations.  Status 0 when
// the energy agrees within 1e-12 relative, each energy component within
// 1e-12 of the magnitude sum, and every gradient entry within 1e-12 of the
// largest; 1 when not; 2 with one line on a system not yet distributed or
// input that cannot be read.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "distributed/evaluation_comparison.h"
#include "distributed/probe_deck.h"

using namespace kelbrix;

namespace {

using Deck = testing::ProbeDeck;

// Read as the program reads a deck; what the cut does not cover is refused.
std::optional<std::string> load(const char* dir, const char* script, Deck& deck) {
  if (auto failure = testing::load_probe_deck(dir, script, deck)) return failure;
  return undistributed_feature(deck.settings);
}

}  // namespace

int main(int argc, char** argv) {
  const MpiSession session(argc, argv);
  const ProcessGroup group = ProcessGroup::world();
  if (argc != 3) {
    if (group.reports()) std::fprintf(stderr, "usage: evaluation_probe DIR SCRIPT\n");
    return 2;
  }
  Deck deck;
  const std::optional<AgreedFailure> failure = group.agree_on_failure(load(argv[1], argv[2], deck));
  if (failure) {
    if (group.reports()) std::fprintf(stderr, "kelbrix: %s\n", failure->message.c_str());
    return 2;
  }
  const testing::Comparison c = testing::compare_with_whole(group, deck.system, deck.settings);
  if (group.reports()) {
    std::printf("processes %d atoms %d own atoms %.0f to %.0f ghost atoms %.0f ghost copies %.0f pairs %.0f\n",
                group.size(), deck.system.atom_count, c.own_atoms_min, c.own_atoms_max, c.ghost_rows,
                c.ghost_copies, c.pairs);
    std::printf("energy %.17g single process %.17g relative deviation %.3g\n", c.energy, c.reference,
                c.energy_deviation);
    std::printf("components deviation %.3g of the magnitude; gradient deviation %.3g of the largest entry\n",
                c.breakdown_deviation, c.gradient_deviation);
  }
  const bool agrees = c.energy_deviation <= 1e-12 && c.breakdown_deviation <= 1e-12 && c.gradient_deviation <= 1e-12;
  return agrees ? 0 : 1;
}
