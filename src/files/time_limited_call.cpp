#include "files/time_limited_call.h"

#include <fmt/format.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::time_limited {

namespace {

struct Stuck {
  std::mutex mutex;
  // The calls that outlived their limit and have not finished yet, by
  // folder, each with the text it failed with, the first first.
  struct Held {
    std::shared_ptr<Call> call;
    std::string text;
  };
  std::map<std::string, std::vector<Held>> calls;
};

Stuck& stuck() {
  static Stuck* calls = new Stuck;  // used by worker threads to the very end
  return *calls;
}

struct Workers {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  std::size_t idle = 0;  // workers waiting that no job has been promised to
};

Workers& workers() {
  static Workers* w = new Workers;  // used by worker threads to the very end
  return *w;
}

void work_for_ever() {
  Workers& w = workers();
  std::unique_lock lock(w.mutex);
  for (;;) {
    w.wake.wait(lock, [&] { return !w.jobs.empty(); });
    {
      std::function<void()> job = std::move(w.jobs.front());
      w.jobs.pop_front();
      lock.unlock();
      job();  // calls worker_done
    }
    lock.lock();
  }
}

}  // namespace

void worker_done() {
  Workers& w = workers();
  std::lock_guard lock(w.mutex);
  ++w.idle;
}

void run_on_worker(std::function<void()> job) {
  Workers& w = workers();
  {
    std::lock_guard lock(w.mutex);
    w.jobs.push_back(std::move(job));
    if (w.idle > 0) {
      --w.idle;
      w.wake.notify_one();
      return;
    }
  }
  std::thread(work_for_ever).detach();
}

std::string seconds_text(std::chrono::milliseconds limit) {
  const double seconds = static_cast<double>(limit.count()) / 1000.0;
  return fmt::format("{:g} second{}", seconds, seconds == 1.0 ? "" : "s");
}

std::string admit(const std::string& folder) {
  Stuck& s = stuck();
  std::lock_guard lock(s.mutex);
  if (const auto at = s.calls.find(folder); at != s.calls.end()) return at->second.front().text;
  std::size_t stuck_calls = 0;
  for (const auto& [other, held] : s.calls) stuck_calls += held.size();
  if (stuck_calls >= MAX_STUCK_CALLS) {
    return fmt::format("{} other calls on folders have not finished", stuck_calls);
  }
  return {};
}

void record_stuck(const std::string& folder, const std::shared_ptr<Call>& call, std::string text) {
  Stuck& s = stuck();
  std::lock_guard lock(s.mutex);
  std::lock_guard call_lock(call->mutex);
  if (!call->done) s.calls[folder].push_back({call, std::move(text)});
}

void release(const std::string& folder, const std::shared_ptr<Call>& call) {
  Stuck& s = stuck();
  std::lock_guard lock(s.mutex);
  const auto at = s.calls.find(folder);
  if (at == s.calls.end()) return;
  std::erase_if(at->second, [&](const Stuck::Held& held) { return held.call == call; });
  if (at->second.empty()) s.calls.erase(at);
}

}  // namespace corvane::time_limited
