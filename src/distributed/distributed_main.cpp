// kelbrix-distributed: the program that kelbrix becomes (execv, same
// arguments) when an MPI launcher started it as one of many processes.  It
// alone loads MPI and PETSc, whose dynamic loading would otherwise slow every
// single-process start.  Until the distributed minimizer exists, it refuses
// the run: every process ends with status 2, rank 0 says why, once, and no
// file is written.
#include <iostream>
#include <optional>
#include <string>

#include "distributed/launch.h"
#include "distributed/process_group.h"

int main(int argc, char** argv) {
  const kelbrix::MpiSession session(argc, argv);
  const kelbrix::ProcessGroup group = kelbrix::ProcessGroup::world();
  std::optional<std::string> refusal;
  if (group.size() > 1) refusal = kelbrix::many_process_refusal(group.size());
  const std::optional<kelbrix::AgreedFailure> failure = group.agree_on_failure(refusal);
  if (!failure) {
    if (group.reports()) std::cerr << "kelbrix: started on one process: run kelbrix itself\n";
    return 2;
  }
  if (group.reports()) std::cerr << "kelbrix: " << failure->message << '\n';
  return 2;
}
