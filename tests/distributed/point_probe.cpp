// Usage: point_probe DIR SCRIPT   (under mpirun)
//
// Reads the deck SCRIPT in DIR on every process as kelbrix reads it and
// evaluates it cut among the processes with its Hessian (DistributedPoint),
// then multiplies two fixed vectors and solves two inner problems; rank 0
// evaluates the whole system, its Hessian product and solves for comparison.  Status 0 when the energy agrees
// within 1e-12 relative, the components within 1e-12 of the magnitude sum,
// the gradient and both products within 1e-12 of their largest entry, both
// steps within 1e-7 of theirs, v . H v within 1e-12 of |v| |H v| (a long solve carries the rounding of its
// sums, added in another order, to about 1e-8) with the same exits and iteration counts, and
// every result has the same bits on every process; 1 when not; 2 with one
// line on input that cannot be read.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "distributed/point_comparison.h"
#include "distributed/probe_deck.h"

using namespace kelbrix;

namespace {

using Deck = testing::ProbeDeck;

std::optional<std::string> load(const char* dir, const char* script, Deck& deck) {
  return testing::load_probe_deck(dir, script, deck);
}

}  // namespace

int main(int argc, char** argv) {
  const MpiSession session(argc, argv);
  const ProcessGroup group = ProcessGroup::world();
  if (argc != 3) {
    if (group.reports()) std::fprintf(stderr, "usage: point_probe DIR SCRIPT\n");
    return 2;
  }
  Deck deck;
  if (const std::optional<AgreedFailure> failure = group.agree_on_failure(load(argv[1], argv[2], deck))) {
    if (group.reports()) std::fprintf(stderr, "kelbrix: %s\n", failure->message.c_str());
    return 2;
  }
  const testing::PointComparison c = testing::compare_point_with_whole(group, deck.system, deck.settings);
  if (group.reports()) {
    std::printf("processes %d atoms %d energy %.17g single process %.17g relative deviation %.3g\n", group.size(),
                deck.system.atom_count, c.energy, c.reference, c.energy_deviation);
    std::printf("components %.3g of the magnitude; gradient %.3g, products %.3g %.3g of their largest entry; %s\n",
                c.breakdown_deviation, c.gradient_deviation, c.product_deviation[0], c.product_deviation[1],
                c.identical_on_all ? "identical on every process" : "NOT identical on every process");
    std::printf("v . H v %.3g of |v| |H v|\n", c.quadratic_form_deviation);
    for (std::size_t k = 0; k < 2; ++k) {
      std::printf("solve within %g: %d iterations, step %.3g of its largest entry, %s\n",
                  testing::solve_cases[k].delta, c.solve_iterations[k], c.step_deviation[k],
                  c.same_solve_end[k] ? "the same exit and count" : "ANOTHER exit or count");
    }
  }
  const bool agrees = c.energy_deviation <= 1e-12 && c.breakdown_deviation <= 1e-12 &&
                      c.gradient_deviation <= 1e-12 && c.product_deviation[0] <= 1e-12 &&
                      c.product_deviation[1] <= 1e-12 && c.identical_on_all && c.step_deviation[0] <= 1e-7 &&
                      c.step_deviation[1] <= 1e-7 && c.same_solve_end[0] && c.same_solve_end[1] &&
                      c.quadratic_form_deviation <= 1e-12;
  return agrees ? 0 : 1;
}
