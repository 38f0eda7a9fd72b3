#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_arguments.h"
#include "app/program_driver.h"
#include "app/thread_setup.h"
#include "distributed/launch.h"
#include "io/input_error.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const kelbrix::CommandRequest request = kelbrix::read_command_line(arguments);
  using Action = kelbrix::CommandRequest::Action;
  switch (request.action) {
    case Action::help:
      std::cout << kelbrix::help_text();
      return 0;
    case Action::version:
      std::cout << kelbrix::version_text();
      return 0;
    case Action::bad_usage:
      std::cerr << "kelbrix: " << kelbrix::shown_message(request.problem) << "\nTry 'kelbrix --help'.\n";
      return 2;
    case Action::run:
      break;
  }
  // Before anything else of a run: one process goes on with the code below, and
  // more become the distributed program, which alone loads MPI.
  const kelbrix::Launch launch = kelbrix::read_launch(std::getenv);
  if (!launch.problem.empty()) {
    std::cerr << "kelbrix: " << launch.problem << "\nTry 'kelbrix --help'.\n";
    return 2;
  }
  if (launch.size > 1) {
    const std::string problem = kelbrix::start_distributed_program(arguments);
    // Every process of the launch fails alike: one says it.
    if (launch.rank == 0) std::cerr << "kelbrix: " << problem << '\n';
    return 1;
  }
  const kelbrix::ThreadSetup threads = kelbrix::set_up_threads(std::getenv("OMP_NUM_THREADS"));
  if (!threads.problem.empty()) {
    std::cerr << "kelbrix: " << threads.problem << "\nTry 'kelbrix --help'.\n";
    return 2;
  }
  for (const std::string& note : threads.notes) std::cerr << "kelbrix: note: " << note << '\n';
  kelbrix::Console console{std::cin, std::cout};
  console.waits_for_enter = !request.script_name;
  return kelbrix::run_program(console, request.script_name);
}
