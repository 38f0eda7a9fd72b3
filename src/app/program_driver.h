#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/console.h"
#include "io/minimized_data_writer.h"
#include "minimize/offloaded_evaluations.h"
#include "model/molecular_system.h"

namespace kelbrix {

// Identity atom order and the CoordinateVector (x, y, z of each atom in order).
std::vector<double> setup_coordinates(MolecularSystem& system);

// The whole job, start to end, with the input script `script_name` when it
// was given on the command line, else the name asked for at the prompt.
// Returns the process exit status: 0 when the run completed (a minimization
// that stops on a limit included), 1 when bad input, an unsupported command, a
// file that cannot be written or a lack of memory ended it (reported on
// standard error), kNoFiniteStepStatus when the minimization stopped because
// no finite point could follow the last iterate (its outputs written for that
// iterate, the cause on standard error), 128 + the signal number (130, 143)
// when SIGINT or SIGTERM stopped the minimization, after its outputs were
// written for the last iterate of the log.  Any other exception is a fault of
// the program and is not caught.
int run_program(Console& console, const std::optional<std::string>& script_name = std::nullopt);

// What a process of a run shared among processes does differently; every
// process runs the whole job on the whole input, and the engine takes the
// same steps on each.
struct SharedRun {
  // One process writes the files and the messages on standard error (its
  // console is the user's; the others get one that goes nowhere).
  bool writes_outputs = true;
  // Called once, with the input read and checked: the evaluations cut among
  // the processes.  May throw RunError for what they do not support.
  std::function<std::unique_ptr<OffloadedEvaluations>(MolecularSystem&, const RunSettings&,
                                                      const MinimizeOptions&)>
      evaluations;
  // Every process passes its failure to read the input, or none, and gets the
  // failure of one of them, or none: all go on or all end.
  std::function<std::optional<std::string>(const std::optional<std::string>&)> agree_on_failure;
  // Every process passes the signal that interrupted it (0: none) and gets
  // the largest of them: all stop at the same point.
  std::function<int(int)> agree_on_signal;
  // Called by every process once the minimization has ended: where the one
  // that writes takes the minimized file's atom lines from (the others make
  // theirs here, and return null once it has taken them all); unset, the
  // writer makes them.
  std::function<std::unique_ptr<AtomLineSource>(const MolecularSystem&)> atom_lines;
};

// The job as one process of a shared run.
int run_shared_program(Console& console, const std::string& script_name, const SharedRun& shared);

// The exit status of a run that ended on StopReason::no_finite_step: its
// outputs exist, but they hold no minimum.
inline constexpr int kNoFiniteStepStatus = 3;

}  // namespace kelbrix
