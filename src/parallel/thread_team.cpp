#include "parallel/thread_team.h"

#include <cstdlib>
#include <memory>

namespace kelbrix {

namespace {

// A team with a core for each member spins about 2 milliseconds before it
// sleeps: between the passes of a minimization step the calling thread works
// alone for tens to hundreds of microseconds, and waking a helper that went to
// sleep costs as much on a virtual machine.  A team with more members than
// cores spins about 40 microseconds: a spinning member would keep a waiting
// one from its core.  Longer waits (output, a finished run) sleep.
constexpr int kSpinsWithOwnCores = 100000;
constexpr int kSpinsSharingCores = 2000;

int spins_for(int members) {
  const auto cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return members <= cores ? kSpinsWithOwnCores : kSpinsSharingCores;
}

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

std::unique_ptr<ThreadTeam>& team_slot() {
  static std::unique_ptr<ThreadTeam> team;
  return team;
}

}  // namespace

int configured_thread_count() {
  if (const char* text = std::getenv("OMP_NUM_THREADS")) {
    char* end = nullptr;
    const long threads = std::strtol(text, &end, 10);
    if (end != text && threads >= 1) return static_cast<int>(std::min(threads, 1024L));
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void TeamBarrier::arrive_and_wait() {
  const std::uint32_t generation = generation_.load(std::memory_order_acquire);
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == members_) {
    arrived_.store(0, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    return;
  }
  for (int spin = 0; spin < spins_; ++spin) {
    if (generation_.load(std::memory_order_acquire) != generation) return;
    relax();
  }
  while (generation_.load(std::memory_order_acquire) == generation) {
    generation_.wait(generation, std::memory_order_acquire);
  }
}

ThreadTeam::ThreadTeam(int size)
    : size_(std::max(1, size)),
      start_(size_, spins_for(size_)),
      finish_(size_, spins_for(size_)),
      step_(size_, spins_for(size_)) {
  for (int member = 1; member < size_; ++member) helpers_.emplace_back([this, member] { serve(member); });
}

ThreadTeam::~ThreadTeam() {
  if (helpers_.empty()) return;
  stopping_ = true;
  start_.arrive_and_wait();
  for (auto& helper : helpers_) helper.join();
}

void ThreadTeam::run(const std::function<void(int)>& job) {
  if (size_ == 1) {
    job(0);
    return;
  }
  job_ = &job;
  error_ = nullptr;
  start_.arrive_and_wait();
  run_member(0);
  finish_.arrive_and_wait();
  job_ = nullptr;
  if (error_) std::rethrow_exception(error_);
}

void ThreadTeam::serve(int member) {
  for (;;) {
    start_.arrive_and_wait();
    if (stopping_) return;
    run_member(member);
    finish_.arrive_and_wait();
  }
}

void ThreadTeam::run_member(int member) {
  try {
    (*job_)(member);
  } catch (...) {
    const std::lock_guard<std::mutex> lock(error_mutex_);
    if (!error_) error_ = std::current_exception();
  }
}

ThreadTeam& thread_team() {
  auto& team = team_slot();
  if (!team) team = std::make_unique<ThreadTeam>(configured_thread_count());
  return *team;
}

ThreadTeam& team_for(std::int64_t work) {
  static ThreadTeam alone(1);  // has no helpers and no state a job could change
  return work >= kMinimumSharedWork ? thread_team() : alone;
}

void set_thread_count(int threads) {
  auto& team = team_slot();
  team.reset();
  team = std::make_unique<ThreadTeam>(threads);
}

void for_each_part(std::int64_t count, const std::function<void(IndexRange)>& body) {
  ThreadTeam& team = team_for(count);
  team.run([&](int member) { body(part_of(count, team.size(), member)); });
}

}  // namespace kelbrix
