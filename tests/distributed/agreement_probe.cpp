// agreement_probe RANK...: under mpirun, the processes of the given ranks
// meet bad input, every process agrees on it, rank 0 reports it, and each
// process says on standard output that it ended, then ends with status 1 (0
// when none failed).  agreement_probe_test.cmake checks that every process
// ended and the message came once.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "distributed/process_group.h"

int main(int argc, char** argv) {
  const kelbrix::MpiSession session(argc, argv);
  const kelbrix::ProcessGroup group = kelbrix::ProcessGroup::world();
  std::optional<std::string> failure;
  for (int i = 1; i < argc; ++i) {
    if (std::atoi(argv[i]) == group.rank()) failure = "in.probe line " + std::to_string(group.rank()) + ": bad input";
  }
  const std::optional<kelbrix::AgreedFailure> agreed = group.agree_on_failure(failure);
  if (agreed && group.reports()) std::cerr << "kelbrix: " << agreed->message << '\n';
  std::cout << "rank " << group.rank() << " ended\n" << std::flush;
  return agreed ? 1 : 0;
}
