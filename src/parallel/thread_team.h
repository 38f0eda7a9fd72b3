#pragma once

// The threads that share the program's heavy passes.  Every parallel pass
// computes independent pieces on any thread and combines them in one fixed
// order, so that its results are the same, bit for bit, for every number of
// threads.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kelbrix {

// A half-open range [first, last) of element, atom or row numbers.
struct IndexRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  bool contains(std::int64_t k) const { return k >= first && k < last; }
  std::int64_t size() const { return last - first; }
};

// Part `index` of `parts` contiguous, nearly equal parts of [0, count).
inline IndexRange part_of(std::int64_t count, int parts, int index) {
  const std::int64_t base = count / parts;
  const std::int64_t extra = count % parts;
  const std::int64_t first = index * base + std::min<std::int64_t>(index, extra);
  return {first, first + base + (index < extra ? 1 : 0)};
}

// The number of threads the program uses: OMP_NUM_THREADS when it starts with
// a positive whole number, else one per processor core.
int configured_thread_count();

// A point where the members of a team wait for each other.  A member that
// arrives early spins `spins` times (a pause each, about 20 ns), then sleeps.
class TeamBarrier {
 public:
  TeamBarrier(int members, int spins) : members_(members), spins_(spins) {}
  void arrive_and_wait();

 private:
  const int members_;
  const int spins_;
  std::atomic<int> arrived_{0};
  std::atomic<std::uint32_t> generation_{0};
};

// A calling thread and size() - 1 helper threads that run one job at a time.
class ThreadTeam {
 public:
  explicit ThreadTeam(int size);
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  int size() const { return size_; }

  // Runs job(member) for member = 0 .. size() - 1, member 0 on the calling
  // thread, and returns when every member has returned; then rethrows the
  // first exception a member threw.  A job that calls barrier() must not
  // throw: the others would wait for it for ever.
  void run(const std::function<void(int member)>& job);

  // Inside a job: returns once every member has called it.
  void barrier() {
    if (size_ > 1) step_.arrive_and_wait();
  }

 private:
  void serve(int member);
  void run_member(int member);

  const int size_;
  TeamBarrier start_;
  TeamBarrier finish_;
  TeamBarrier step_;
  const std::function<void(int)>* job_ = nullptr;
  bool stopping_ = false;
  std::mutex error_mutex_;
  std::exception_ptr error_;
  std::vector<std::thread> helpers_;
};

// The team of the process, made on first use with configured_thread_count()
// threads.
ThreadTeam& thread_team();

// The team for a pass of about `work` elements (pairs, bonded elements,
// stored entries): the team of the process from kMinimumSharedWork on, else a
// team of one.  Below it a pass takes well under a millisecond, too short for
// the helpers to make up for waking them and waiting for them.
inline constexpr std::int64_t kMinimumSharedWork = 8192;
ThreadTeam& team_for(std::int64_t work);

// Replaces the team of the process by one of `threads` threads (tests and
// benchmarks); not while the team runs a job.
void set_thread_count(int threads);

// Runs body(part) on every member of team_for(count), each with its part of
// [0, count).
void for_each_part(std::int64_t count, const std::function<void(IndexRange part)>& body);

}  // namespace kelbrix
