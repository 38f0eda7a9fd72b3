#include "app/interrupt_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace kelbrix {

namespace {

volatile std::sig_atomic_t requested_signal = 0;
volatile std::sig_atomic_t acknowledges = 1;  // the handler writes its note

struct sigaction previous_int_action {};
struct sigaction previous_term_action {};
struct sigaction previous_usr1_action {};

void set_default(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(number, &action, nullptr);
}

// Async-signal-safe calls only.  The first signal is acknowledged on standard
// error, and standard input is switched to /dev/null: a pause waiting for
// Enter then ends (its read is restarted on the new descriptor and finds the
// end of the input) instead of holding the run until a second signal kills it.
extern "C" void on_interrupt(int number) {
  if (requested_signal != 0) {
    set_default(SIGINT);
    set_default(SIGTERM);
    raise(number);
    return;
  }
  requested_signal = number;
  static const char note[] =
      "kelbrix: stop requested; the run ends at its next safe point "
      "(a second signal ends it at once)\n";
  if (acknowledges) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, note, sizeof note - 1);
  }
  const int null_input = open("/dev/null", O_RDONLY);
  if (null_input >= 0) {
    dup2(null_input, STDIN_FILENO);
    close(null_input);
  }
}

}  // namespace

InterruptRequest::InterruptRequest(bool acknowledge, bool on_user_signal) : on_user_signal_(on_user_signal) {
  requested_signal = 0;
  acknowledges = acknowledge ? 1 : 0;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // reads and writes in progress carry on
  sigaction(SIGINT, &action, &previous_int_action);
  sigaction(SIGTERM, &action, &previous_term_action);
  if (on_user_signal_) sigaction(SIGUSR1, &action, &previous_usr1_action);
}

InterruptRequest::~InterruptRequest() {
  sigaction(SIGINT, &previous_int_action, nullptr);
  sigaction(SIGTERM, &previous_term_action, nullptr);
  if (on_user_signal_) sigaction(SIGUSR1, &previous_usr1_action, nullptr);
}

int InterruptRequest::signal() const { return requested_signal; }

}  // namespace kelbrix
