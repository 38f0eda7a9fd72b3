// kelbrix-distributed: the program that kelbrix becomes (execv, same
// arguments) when an MPI launcher started it as one of many processes.  It
// alone loads MPI, whose dynamic loading would otherwise slow every
// single-process start.  Every process reads the whole input and runs the
// same iteration on the engine's whole vectors; the evaluations, the
// Hessian products, the inner solves of large systems and the minimized
// file's atom lines are shared among the processes.  Rank 0 writes the
// files and the messages.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "app/command_arguments.h"
#include "app/program_driver.h"
#include "app/thread_setup.h"
#include "distributed/process_group.h"
#include "distributed/shared_atom_lines.h"
#include "distributed/shared_evaluations.h"

namespace {

// Output that goes nowhere, and succeeds: the console of every process but
// the one that writes.
class Discard : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

int run(const kelbrix::ProcessGroup& group, const std::string& script) {
  Discard nowhere;
  std::ostream discarded(&nowhere);
  kelbrix::Console console{std::cin, group.reports() ? std::cout : discarded};
  console.waits_for_enter = false;
  kelbrix::SharedRun shared;
  shared.writes_outputs = group.reports();
  shared.evaluations = [&group](kelbrix::MolecularSystem& system, const kelbrix::RunSettings& settings,
                                const kelbrix::MinimizeOptions& options) {
    return kelbrix::make_shared_evaluations(group, system, settings, options);
  };
  shared.agree_on_failure = [&group](const std::optional<std::string>& failure) -> std::optional<std::string> {
    const std::optional<kelbrix::AgreedFailure> agreed = group.agree_on_failure(failure);
    if (!agreed) return std::nullopt;
    return agreed->message;
  };
  shared.agree_on_signal = [&group](int signal) { return static_cast<int>(group.max(signal)); };
  shared.atom_lines = [&group](const kelbrix::MolecularSystem& system) -> std::unique_ptr<kelbrix::AtomLineSource> {
    if (group.reports()) return std::make_unique<kelbrix::SharedAtomLines>(group, system);
    kelbrix::serve_atom_lines(group, system);
    return nullptr;
  };
  return kelbrix::run_shared_program(console, script, shared);
}

}  // namespace

int main(int argc, char** argv) {
  const kelbrix::MpiSession session(argc, argv);
  const kelbrix::ProcessGroup group = kelbrix::ProcessGroup::world();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const kelbrix::CommandRequest request = kelbrix::read_command_line(arguments);
  // kelbrix checked the command line before it became this program.
  if (group.size() < 2 || request.action != kelbrix::CommandRequest::Action::run || !request.script_name) {
    if (group.reports()) std::cerr << "kelbrix: kelbrix-distributed runs a SCRIPT under an MPI launcher: run kelbrix\n";
    return 2;
  }
  const kelbrix::ThreadSetup threads = kelbrix::set_up_threads(std::getenv("OMP_NUM_THREADS"));
  if (!threads.problem.empty()) {
    if (group.reports()) std::cerr << "kelbrix: " << threads.problem << "\nTry 'kelbrix --help'.\n";
    return 2;
  }
  if (group.reports()) {
    for (const std::string& note : threads.notes) std::cerr << "kelbrix: note: " << note << '\n';
  }
  return run(group, *request.script_name);
}
