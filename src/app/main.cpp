#include <iostream>
#include <string>
#include <vector>

#include "app/command_arguments.h"
#include "app/program_driver.h"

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
      std::cerr << "kelbrix: " << request.problem << "\nTry 'kelbrix --help'.\n";
      return 2;
    case Action::run:
      break;
  }
  kelbrix::Console console{std::cin, std::cout};
  console.waits_for_enter = !request.script_name;
  return kelbrix::run_program(console, request.script_name);
}
