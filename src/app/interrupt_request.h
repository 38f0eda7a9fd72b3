#pragma once

namespace kelbrix {

// SIGINT and SIGTERM while a minimization runs.  The first of them asks the run
// to stop at its next safe point, where it keeps its best point; a second one
// ends the process at once, as if no handler were installed.
//
// A signal handler can safely write nothing but a volatile std::sig_atomic_t,
// so the request is necessarily one process-wide flag.  This component is the
// only code that touches it: one InterruptRequest at a time installs the
// handlers, answers whether a stop was asked for, and restores the previous
// handlers when it goes.
class InterruptRequest {
 public:
  // `acknowledge`: the first signal is acknowledged on standard error (the
  // processes of a shared run but one leave it to that one).  With
  // `on_user_signal`, SIGUSR1 asks for the stop too: an MPI launcher passes
  // it on to every process as it is, where it answers SIGINT and SIGTERM by
  // ending the job.
  explicit InterruptRequest(bool acknowledge = true, bool on_user_signal = false);
  ~InterruptRequest();
  InterruptRequest(const InterruptRequest&) = delete;
  InterruptRequest& operator=(const InterruptRequest&) = delete;

  // The signal that asked the run to stop (SIGINT, SIGTERM or SIGUSR1), 0 while none has.
  int signal() const;

 private:
  bool on_user_signal_;
};

}  // namespace kelbrix
