#include "launcher/base/task_group.h"

#include <system_error>

namespace vm {

TaskGroup::~TaskGroup() {
  std::unique_lock lock(mu_);
  ended_.wait(lock, [this] { return allEnded(); });
  joinEnded(lock);
}

bool TaskGroup::start(std::function<void()> task) {
  if (threads_ == Threads::Refuse) return false;
  std::unique_lock lock(mu_);
  joinEnded(lock);
  const auto self = tasks_.emplace(tasks_.end());
  try {
    // The node stays in the list until its thread is joined, so the iterator stays valid.
    self->thread = std::thread([this, self, task = std::move(task)]() mutable {
      task();
      task = nullptr;  // what the task holds is released before the owner hears it ended
      std::lock_guard done(mu_);
      self->ended = true;
      ended_.notify_all();
    });
  } catch (const std::system_error&) {
    tasks_.erase(self);
    return false;
  }
  return true;
}

bool TaskGroup::waitUntil(Deadline deadline) {
  std::unique_lock lock(mu_);
  ended_.wait_until(lock, deadline, [this] { return allEnded(); });
  joinEnded(lock);
  return tasks_.empty();
}

size_t TaskGroup::running() const {
  std::lock_guard lock(mu_);
  size_t n = 0;
  for (const auto& t : tasks_)
    if (!t.ended) ++n;
  return n;
}

bool TaskGroup::allEnded() const {
  for (const auto& t : tasks_)
    if (!t.ended) return false;
  return true;
}

void TaskGroup::joinEnded(std::unique_lock<std::mutex>& lock) {
  std::list<Task> ended;
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    const auto next = std::next(it);
    if (it->ended) ended.splice(ended.end(), tasks_, it);
    it = next;
  }
  if (ended.empty()) return;
  // An ended thread only has to return; joining it without the lock lets others go on.
  lock.unlock();
  for (auto& t : ended) t.thread.join();
  lock.lock();
}

}  // namespace vm
