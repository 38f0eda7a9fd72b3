/*
 * Checks how a process's rank and the number of processes are read from the environment variables
 * that MPI launchers set. Each case holds a made-up environment, which launch_of hands to
 * read_launch through a lookup function, so the real environment of the test run is not consulted
 * by that lookup. The result is either a rank and size or a problem text, and the test compares
 * whichever applies.
 */
#include "distributed/launch.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace kelbrix {
namespace {

struct LaunchCase {
  const char* name;
  // Holds just the variables that are set; a name left out counts as unset, which differs from one
  // set to an empty text.
  std::map<std::string, std::string> environment;
  // Counted from 0, so the third of three processes has rank 2. Rank and size are compared only
  // when no problem is expected; the zeros in the failing cases go unchecked.
  int rank;
  int size;
  const char* problem;  // "" for none
};

// The case's name in test names, not its bytes.
void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }

// The lookup answers as getenv does, with a null pointer for an unset name. The pointers it
// returns point into the map's own strings, so the map must outlive the call.
Launch launch_of(const std::map<std::string, std::string>& environment) {
  return read_launch([&](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  });
}

class LaunchFromEnvironment : public testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchFromEnvironment, GivesRankSizeOrProblem) {
  const LaunchCase& c = GetParam();
  const Launch launch = launch_of(c.environment);
  // The whole message has to match, including the variable's name and the quoted value.
  EXPECT_EQ(launch.problem, c.problem);
  if (launch.problem.empty()) {
    EXPECT_EQ(launch.rank, c.rank);
    EXPECT_EQ(launch.size, c.size);
  }
}

// With both families of variables set, the OMPI pair wins: size 1 and rank 0, not 4 and 3.
const LaunchCase kLaunchCases[] = {
    {"PlainStart", {}, 0, 1, ""},
    {"PmixRankAloneIsNotALaunchOfMany", {{"PMIX_RANK", "1"}}, 0, 1, ""},
    {"OpenMpiOneProcess", {{"OMPI_COMM_WORLD_SIZE", "1"}, {"OMPI_COMM_WORLD_RANK", "0"}}, 0, 1, ""},
    {"OpenMpiThirdOfThree", {{"OMPI_COMM_WORLD_SIZE", "3"}, {"OMPI_COMM_WORLD_RANK", "2"}}, 2, 3, ""},
    {"MpichSecondOfTwo", {{"PMI_SIZE", "2"}, {"PMI_RANK", "1"}}, 1, 2, ""},
    {"OpenMpiBeforeAnOuterMpichJob",
     {{"OMPI_COMM_WORLD_SIZE", "1"}, {"OMPI_COMM_WORLD_RANK", "0"}, {"PMI_SIZE", "4"}, {"PMI_RANK", "3"}},
     0, 1, ""},
    {"SizeNotANumber", {{"OMPI_COMM_WORLD_SIZE", "two"}, {"OMPI_COMM_WORLD_RANK", "0"}}, 0, 0,
     "OMPI_COMM_WORLD_SIZE is not a number of processes: 'two'"},
    {"SizeZero", {{"PMI_SIZE", "0"}, {"PMI_RANK", "0"}}, 0, 0, "PMI_SIZE is not a number of processes: '0'"},
    {"SizeWithTrailingText", {{"PMI_SIZE", "2x"}, {"PMI_RANK", "0"}}, 0, 0,
     "PMI_SIZE is not a number of processes: '2x'"},
    {"SizeBeyondInt", {{"PMI_SIZE", "99999999999"}, {"PMI_RANK", "0"}}, 0, 0,
     "PMI_SIZE is not a number of processes: '99999999999'"},
    {"SizeWithoutRank", {{"OMPI_COMM_WORLD_SIZE", "2"}}, 0, 0,
     "OMPI_COMM_WORLD_SIZE is set but OMPI_COMM_WORLD_RANK is not"},
    {"RankNotBelowSize", {{"OMPI_COMM_WORLD_SIZE", "2"}, {"OMPI_COMM_WORLD_RANK", "2"}}, 0, 0,
     "OMPI_COMM_WORLD_RANK is not a rank below 2: '2'"},
    {"NegativeRank", {{"PMI_SIZE", "2"}, {"PMI_RANK", "-1"}}, 0, 0, "PMI_RANK is not a rank below 2: '-1'"},
    {"ControlCharactersEscaped", {{"PMI_SIZE", "\x1b[2J"}, {"PMI_RANK", "0"}}, 0, 0,
     "PMI_SIZE is not a number of processes: '\\x1b[2J'"},
};

// GoogleTest needs these names to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, LaunchFromEnvironment, testing::ValuesIn(kLaunchCases),
                         [](const testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelbrix
