#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kelbrix {

// How the process was started: alone (size 1), or as process `rank` of
// `size` that an MPI launcher started at once.
struct Launch {
  int rank = 0;
  int size = 1;
  std::string problem;  // not empty: a launcher variable that is not a count (bad usage)
};

// Looks up one environment variable: getenv in the program, a table in tests.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Reads the launch from the variables that launchers set before the program
// starts, so that a process can tell whether it is one of many without
// calling MPI_Init (which would load the MPI library into every run):
// OMPI_COMM_WORLD_SIZE and OMPI_COMM_WORLD_RANK (Open MPI's mpirun), else
// PMI_SIZE and PMI_RANK (MPICH's mpiexec and the launchers derived from it).
// None set: a plain start, one process.  PMIX_RANK alone is not read: it
// gives a rank, not the number of processes.  A size without a rank, or a
// value that is not a whole number in range, is a problem.
Launch read_launch(const EnvironmentLookup& lookup);

// The message of a run on `size` > 1 processes, which the program refuses
// until the distributed minimizer exists.
std::string many_process_refusal(int size);

// Replaces the process by the distributed program, kelbrix-distributed, found
// beside the running executable (the build tree) or in
// ../libexec/kelbrix/ from it (an install), with the same arguments.  Returns
// only when it could not be started: the cause, for standard error.
std::string start_distributed_program(const std::vector<std::string>& arguments);

}  // namespace kelbrix
