#pragma once
// Threads started on demand by one owner: each task runs on a thread of its own, threads that
// have ended are joined as new ones start, and the owner waits for the rest when it stops.
// Nothing is detached.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace vm {

class TaskGroup {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // Refuse: start fails every time, as when the system has no thread to give, so that the
  // work an owner then does itself can be run in tests.
  enum class Threads { Start, Refuse };

  explicit TaskGroup(Threads threads = Threads::Start) : threads_(threads) {}
  // Waits for every task, however long that takes. An owner whose tasks may hang calls
  // waitUntil first and, when the deadline passes, keeps the group alive until the process ends.
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Runs `task` on a new thread; false, with `task` not run, when the system cannot start one.
  bool start(std::function<void()> task);
  // Waits until every task has ended or the deadline has passed, and joins those that ended.
  // True when none is left. Never called from one of the group's own tasks.
  bool waitUntil(Deadline deadline);
  // Tasks started that have not ended yet.
  size_t running() const;

 private:
  struct Task {
    std::thread thread;
    bool ended = false;
  };
  bool allEnded() const;
  void joinEnded(std::unique_lock<std::mutex>& lock);

  const Threads threads_;
  mutable std::mutex mu_;
  std::condition_variable ended_;
  std::list<Task> tasks_;
};

}  // namespace vm
