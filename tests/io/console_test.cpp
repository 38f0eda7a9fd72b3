#include "io/console.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kelbrix {
namespace {

// The pause prints the same text in both forms; only the prompted form takes
// a line of standard input, so a run named on the command line leaves it alone.
TEST(ConsolePause, PrintsItsTextAndReadsALineOnlyWhenItWaits) {
  for (const bool waits : {true, false}) {
    std::istringstream in("Enter\nnext line\n");
    std::ostringstream out;
    Console console{in, out};
    console.waits_for_enter = waits;
    console.pause();
    EXPECT_EQ(out.str(), " Press Enter to continue.\n");
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, waits ? "next line" : "Enter") << "waits_for_enter " << waits;
  }
}

}  // namespace
}  // namespace kelbrix
