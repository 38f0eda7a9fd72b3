#pragma once

#include <mpi.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelbrix {

// MPI for the life of the object: MPI_Init on construction, MPI_Finalize on
// destruction.  One per process, made first in main of a program that an MPI
// launcher started.
class MpiSession {
 public:
  MpiSession(int& argc, char**& argv);
  ~MpiSession();
  MpiSession(const MpiSession&) = delete;
  MpiSession& operator=(const MpiSession&) = delete;
};

// A failure that one or more processes met, as every process learns it.
struct AgreedFailure {
  int rank = 0;         // the lowest rank that failed: its message is the one kept
  std::string message;  // that rank's message
};

// The processes of one run, with the collectives the distributed run needs.
// Every collective must be called by all processes of the group, in the same
// order.  The results are the same to the last bit on every process and for
// every way of spreading the same partial values over ranks: sums are added
// in rank order on each process, never by MPI_SUM, whose order MPI leaves to
// the implementation (a reduction tree that may change with the number of
// processes or their placement).
class ProcessGroup {
 public:
  // All processes of the job.  Needs a live MpiSession.
  static ProcessGroup world();

  int rank() const { return rank_; }
  int size() const { return size_; }
  // The process that prints what the whole group says: rank 0.
  bool reports() const { return rank_ == 0; }

  // partial(0) + partial(1) + ... + partial(size - 1), added left to right.
  double ordered_sum(double partial) const;
  // The same for each component: every process passes the same length.
  std::vector<double> ordered_sum(std::span<const double> partials) const;
  // The largest value; NaN when any process passes NaN, and of +0 and -0 the
  // one of the lowest rank, so that the sign of a zero is reproducible too.
  double max(double value) const;

  // Every process sends outgoing[r] to process r (outgoing has size()
  // entries) and gets what each sent it, indexed by the sender's rank: an
  // order that does not depend on the timing of the messages.
  std::vector<std::vector<double>> exchange(const std::vector<std::vector<double>>& outgoing) const;
  // Every process's values, concatenated in rank order, on rank 0; empty on
  // the others.
  std::vector<double> gather_to_first(std::span<const double> values) const;
  // Every process's text, in rank order, on rank 0; empty on the others.
  std::vector<std::string> gather_text_to_first(std::string_view text) const;
  // The same on every process (the lengths may differ between processes):
  // the bits each sent, copied, so identical everywhere.
  std::vector<double> gather_to_all(std::span<const double> values) const;

  // Rank 0's bytes, on every process (the argument of the others is ignored).
  std::vector<std::byte> broadcast(std::span<const std::byte> bytes) const;
  std::string broadcast(const std::string& text) const;

  // Each process says whether it failed (a message) or not (nullopt); every
  // process gets the failure of the lowest failing rank, or nullopt when none
  // failed.  Called where a process may have met bad input, before the next
  // collective, so that no process is left waiting in one: all then end,
  // and reports() prints the message once.
  std::optional<AgreedFailure> agree_on_failure(const std::optional<std::string>& failure) const;

 private:
  ProcessGroup(MPI_Comm communicator, int rank, int size) : communicator_(communicator), rank_(rank), size_(size) {}
  // Every process's count of what it gathers to rank 0, on rank 0.
  std::vector<int> counts_on_first(std::size_t size) const;
  // Every process's `count` doubles, in rank order.
  std::vector<double> gather_all(std::span<const double> values) const;
  std::vector<std::byte> broadcast_from(int root, std::span<const std::byte> bytes) const;

  MPI_Comm communicator_;
  int rank_;
  int size_;
};

}  // namespace kelbrix
