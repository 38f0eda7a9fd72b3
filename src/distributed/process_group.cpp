/*
 * Wraps the MPI collectives of a run so that their results come out ordered by rank. Reductions
 * gather every process's values and then compute locally, in the same order everywhere. Transfers
 * of varying length take two steps: the counts or the length travel first, then the data, placed
 * by offsets computed from the counts. All processes must enter each call together, since an inner
 * step left out by one process would leave the others waiting.
 */
#include "distributed/process_group.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace kelbrix {
namespace {

// MPI's error handler on MPI_COMM_WORLD aborts the job on any failure, so a
// returned error code is a fault of the program, not of the input.
void check(int status, const char* call) {
  // The status must be tested after each call, because the buffers hold nothing usable when a call
  // did not succeed.
  if (status != MPI_SUCCESS) throw std::runtime_error(std::string(call) + " failed");
}

}  // namespace

MpiSession::MpiSession(int& argc, char**& argv) { check(MPI_Init(&argc, &argv), "MPI_Init"); }

// The status is not passed to check: throwing from a destructor would end the program.
MpiSession::~MpiSession() { MPI_Finalize(); }

ProcessGroup ProcessGroup::world() {
  int rank = 0;
  int size = 0;
  check(MPI_Comm_rank(MPI_COMM_WORLD, &rank), "MPI_Comm_rank");
  check(MPI_Comm_size(MPI_COMM_WORLD, &size), "MPI_Comm_size");
  return ProcessGroup(MPI_COMM_WORLD, rank, size);
}

std::vector<double> ProcessGroup::gather_all(std::span<const double> values) const {
  // Bounds the total over all processes, not just this one's share: with 4 processes each may pass
  // at most 536870911 values. The counts must also be equal everywhere, as MPI_Allgather is told
  // only one.
  if (values.size() > static_cast<std::size_t>(INT_MAX / size_)) throw std::length_error("too many values to gather");
  const int count = static_cast<int>(values.size());
  std::vector<double> all(values.size() * static_cast<std::size_t>(size_));
  check(MPI_Allgather(values.data(), count, MPI_DOUBLE, all.data(), count, MPI_DOUBLE, communicator_),
        "MPI_Allgather");
  return all;
}

// Wraps the value as a vector of length one, so that both forms add in the same way.
double ProcessGroup::ordered_sum(double partial) const { return ordered_sum(std::span<const double>(&partial, 1))[0]; }

std::vector<double> ProcessGroup::ordered_sum(std::span<const double> partials) const {
  const std::vector<double> all = gather_all(partials);
  const std::size_t count = partials.size();
  // Starting from rank 0's value, not from 0.0, keeps a sum of -0.0 negative.
  std::vector<double> sums(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
  // Component i of a rank's part lies at rank * count + i. Ranks are added in ascending order
  // because floating-point addition is not associative: 1e16, -1e16 and 1 give 1 in that order,
  // but 0 if the last two are added first.
  for (int rank = 1; rank < size_; ++rank) {
    for (std::size_t i = 0; i < count; ++i) sums[i] += all[static_cast<std::size_t>(rank) * count + i];
  }
  return sums;
}

double ProcessGroup::max(double value) const {
  const std::vector<double> all = gather_all(std::span<const double>(&value, 1));
  double largest = all[0];
  for (const double x : all) {
    // A comparison with NaN is false, so NaN needs its own tests: the first one found is taken and
    // ends the search.
    if (std::isnan(largest)) break;
    // The strict > keeps the earlier of two equal values. +0 and -0 compare equal, so the zero of
    // the lower rank stays.
    if (std::isnan(x) || x > largest) largest = x;
  }
  return largest;
}

namespace {

// Offsets of consecutive blocks of these sizes, and their total; MPI counts
// and displacements are int.
std::vector<int> displacements(const std::vector<int>& counts) {
  std::vector<int> first(counts.size(), 0);
  // The running total is wider than int, so it can pass INT_MAX and be caught before it is
  // narrowed. Counts {3, 0, 2} give offsets {0, 3, 3} and a total of 5.
  long long total = 0;
  for (std::size_t r = 0; r < counts.size(); ++r) {
    if (total > INT_MAX) throw std::length_error("too many values to exchange");
    first[r] = static_cast<int>(total);
    total += counts[r];
  }
  // The check in the loop sees the total only before each block. This one covers the last block,
  // so callers can rely on last offset plus last count being at most INT_MAX.
  if (total > INT_MAX) throw std::length_error("too many values to exchange");
  return first;
}

int count_of(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) throw std::length_error("too many values to exchange");
  return static_cast<int>(size);
}

}  // namespace

std::vector<std::vector<double>> ProcessGroup::exchange(const std::vector<std::vector<double>>& outgoing) const {
  // The loops and MPI read one count per process, so a missing block would mean reading past the
  // end. A process with nothing to send passes an empty block.
  if (outgoing.size() != static_cast<std::size_t>(size_)) throw std::logic_error("exchange: one block per process");
  const auto n = static_cast<std::size_t>(size_);
  std::vector<int> send_counts(n), receive_counts(n);
  std::vector<double> sent;
  for (std::size_t r = 0; r < n; ++r) {
    send_counts[r] = count_of(outgoing[r].size());
    // MPI_Alltoallv takes one buffer, so the blocks are laid end to end in rank order, which is
    // the layout that displacements describes.
    sent.insert(sent.end(), outgoing[r].begin(), outgoing[r].end());
  }
  // Each process knows only what it sends. This call tells it how much will come from each rank,
  // which it needs to size the receive buffer.
  check(MPI_Alltoall(send_counts.data(), 1, MPI_INT, receive_counts.data(), 1, MPI_INT, communicator_),
        "MPI_Alltoall");
  const std::vector<int> send_first = displacements(send_counts);
  const std::vector<int> receive_first = displacements(receive_counts);
  // The last offset plus the last count is the total length. back() needs at least one process,
  // which a communicator has.
  std::vector<double> received(static_cast<std::size_t>(receive_first.back()) + static_cast<std::size_t>(receive_counts.back()));
  check(MPI_Alltoallv(sent.data(), send_counts.data(), send_first.data(), MPI_DOUBLE, received.data(),
                      receive_counts.data(), receive_first.data(), MPI_DOUBLE, communicator_),
        "MPI_Alltoallv");
  std::vector<std::vector<double>> from(n);
  for (std::size_t r = 0; r < n; ++r) {
    const auto begin = received.begin() + receive_first[r];
    // Copies the part of one sender. A count of 0 gives an empty vector, so the index still equals
    // the sender's rank.
    from[r].assign(begin, begin + receive_counts[r]);
  }
  return from;
}

std::vector<int> ProcessGroup::counts_on_first(std::size_t size) const {
  int count = count_of(size);
  std::vector<int> counts(static_cast<std::size_t>(size_), 0);
  // Only rank 0 receives the counts; on the others the vector keeps its zeros and must not be used
  // for offsets.
  check(MPI_Gather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, communicator_), "MPI_Gather");
  return counts;
}

std::vector<double> ProcessGroup::gather_to_first(std::span<const double> values) const {
  const int count = count_of(values.size());
  std::vector<int> counts = counts_on_first(values.size());
  std::vector<int> first;
  std::vector<double> all;
  // MPI_Gatherv reads the receive arguments on the root only, so the other ranks may pass empty
  // vectors, and they return an empty result.
  if (rank_ == 0) {
    first = displacements(counts);
    all.resize(static_cast<std::size_t>(first.back()) + static_cast<std::size_t>(counts.back()));
  }
  check(MPI_Gatherv(values.data(), count, MPI_DOUBLE, all.data(), counts.data(), first.data(), MPI_DOUBLE, 0,
                    communicator_),
        "MPI_Gatherv");
  return all;
}

std::vector<double> ProcessGroup::gather_to_all(std::span<const double> values) const {
  int count = count_of(values.size());
  std::vector<int> counts(static_cast<std::size_t>(size_), 0);
  // Unlike gather_to_first, every process needs all counts here, since each computes the offsets
  // and allocates the full result itself.
  check(MPI_Allgather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, communicator_), "MPI_Allgather");
  const std::vector<int> first = displacements(counts);
  std::vector<double> all(static_cast<std::size_t>(first.back()) + static_cast<std::size_t>(counts.back()));
  check(MPI_Allgatherv(values.data(), count, MPI_DOUBLE, all.data(), counts.data(), first.data(), MPI_DOUBLE,
                       communicator_),
        "MPI_Allgatherv");
  return all;
}

std::vector<std::string> ProcessGroup::gather_text_to_first(std::string_view text) const {
  const int count = count_of(text.size());
  std::vector<int> counts = counts_on_first(text.size());
  std::vector<int> first;
  std::string all;
  if (rank_ == 0) {
    first = displacements(counts);
    all.resize(static_cast<std::size_t>(first.back()) + static_cast<std::size_t>(counts.back()));
  }
  // The same two steps as in gather_to_first, with characters: counts and offsets are in bytes of
  // text.
  check(MPI_Gatherv(text.data(), count, MPI_CHAR, all.data(), counts.data(), first.data(), MPI_CHAR, 0,
                    communicator_),
        "MPI_Gatherv");
  std::vector<std::string> texts;
  if (rank_ != 0) return texts;
  for (std::size_t r = 0; r < counts.size(); ++r) {
    // Cuts the joined text back at the offsets. A rank that sent nothing yields an empty string,
    // so texts[r] still belongs to rank r.
    texts.push_back(all.substr(static_cast<std::size_t>(first[r]), static_cast<std::size_t>(counts[r])));
  }
  return texts;
}

std::vector<std::byte> ProcessGroup::broadcast_from(int root, std::span<const std::byte> bytes) const {
  std::uint64_t length = bytes.size();
  // The length goes first because only the root knows it. It is 64 bits wide, so it is not bound
  // by the int limit of a single call.
  check(MPI_Bcast(&length, 1, MPI_UINT64_T, root, communicator_), "MPI_Bcast");
  // The root copies its own bytes, while the others allocate room and ignore their argument. The
  // broadcasts below then use the same buffer expression on all ranks.
  std::vector<std::byte> received(rank_ == root ? std::vector<std::byte>(bytes.begin(), bytes.end())
                                                : std::vector<std::byte>(length));
  // MPI counts are int: a long text goes in pieces.
  for (std::uint64_t sent = 0; sent < length;) {
    // 3000000000 bytes go as pieces of 2147483647 and 852516353. All ranks compute the same pieces
    // from the shared length, so their calls match; a length of 0 makes none.
    const int piece = static_cast<int>(std::min<std::uint64_t>(length - sent, INT_MAX));
    check(MPI_Bcast(received.data() + sent, piece, MPI_BYTE, root, communicator_), "MPI_Bcast");
    sent += static_cast<std::uint64_t>(piece);
  }
  return received;
}

std::vector<std::byte> ProcessGroup::broadcast(std::span<const std::byte> bytes) const {
  return broadcast_from(0, bytes);
}

std::string ProcessGroup::broadcast(const std::string& text) const {
  // The bytes are passed with their length, so null characters inside the text survive.
  const std::vector<std::byte> bytes = broadcast(std::as_bytes(std::span(text.data(), text.size())));
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::optional<AgreedFailure> ProcessGroup::agree_on_failure(const std::optional<std::string>& failure) const {
  const double failed = failure ? 1.0 : 0.0;
  // The flags reach every process, so all make the same choice below: either no broadcast or one
  // from the same root.
  const std::vector<double> flags = gather_all(std::span<const double>(&failed, 1));
  for (int rank = 0; rank < size_; ++rank) {
    if (flags[static_cast<std::size_t>(rank)] == 0.0) continue;
    // Only the failing rank has a message to read; on the others the optional may be empty. If
    // ranks 2 and 5 fail, the loop stops at 2 and the message of 5 is dropped.
    const std::string own = rank == rank_ ? *failure : std::string();
    const std::vector<std::byte> message = broadcast_from(rank, std::as_bytes(std::span(own.data(), own.size())));
    // The flag marks the failure, not the text, so a failure with an empty message is still
    // returned as one.
    return AgreedFailure{rank, std::string(reinterpret_cast<const char*>(message.data()), message.size())};
  }
  return std::nullopt;
}

}  // namespace kelbrix
