#ifndef CORVANE_FILES_TIME_LIMITED_CALL_H_
#define CORVANE_FILES_TIME_LIMITED_CALL_H_

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "errors/error.h"

namespace corvane {

// How long a file-system call on a source folder may take before the
// folder counts as unreadable.
inline constexpr std::chrono::milliseconds FILE_SYSTEM_LIMIT{5000};

// How many such calls may be stuck at once, in all (a thread each).
inline constexpr std::size_t MAX_STUCK_CALLS = 32;

// How long a task of the event loop waits for a call on the spot, holding
// the loop, before it waits as a task (see co_call_with_time_limit).
inline constexpr std::chrono::milliseconds QUICK_WAIT{200};
// The longest pause between two looks of a waiting task at a call.
inline constexpr std::chrono::milliseconds POLL_LONGEST{20};

// A file-system call that did not finish in time, or that was not started
// because an earlier one on the same folder still has not finished. The
// text says which, for example "the listing did not finish within 5
// seconds".
class FileSystemTimeout : public Error {
 public:
  using Error::Error;
};

namespace time_limited {

// What one call on a worker thread shares with its caller.
struct Call {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

// Admits a call on `folder`, or explains why not ("" when admitted): a
// call on the same folder is still stuck (its own text then, such as "the
// listing did not finish within 5 seconds"), or too many are.
std::string admit(const std::string& folder);
// Records that `call` on `folder` outlived its limit, for `text`; from now
// on calls on `folder` are refused with that text until it finishes.
void record_stuck(const std::string& folder, const std::shared_ptr<Call>& call, std::string text);
// Called by the worker when `call` ends: `folder` is free again.
void release(const std::string& folder, const std::shared_ptr<Call>& call);

std::string seconds_text(std::chrono::milliseconds limit);

// Runs `job` on a worker thread: one that waits for work if there is one,
// else a new one. Workers are kept for later calls and never ended (one
// stuck in the kernel cannot be); so the threads are as many as the calls
// that ever ran at once, and a call costs no thread start.
void run_on_worker(std::function<void()> job);
// Called by a job on its worker when all that is left of it is to tell its
// caller: from then on the worker counts as waiting for the next job.
void worker_done();

// Runs `work` (a file-system call on `folder`, such as its listing) on a
// thread of its own and waits for it at most `limit`, so that a share that
// stops answering (NFS or SMB with its server gone, a FUSE mount that hangs)
// holds that thread and not the caller for ever. Gives what `work` returns
// and passes on what it throws.
//
// Throws FileSystemTimeout "the <what> did not finish within <N> seconds"
// when it does not return in time; the thread is left to finish by itself
// (nothing can end a thread stuck in the kernel). While it is stuck, every
// further call on `folder` throws FileSystemTimeout with the same text at
// once, without a new thread;
// so at most one thread per folder, and MAX_STUCK_CALLS in all, can pile
// up. Thread-safe.
// What a call on its worker thread gives back, once done.
template <class Result>
struct Outcome : Call {
  std::optional<Result> value;
  std::exception_ptr failure;
};

// Admits a call on `folder` (or throws FileSystemTimeout) and starts `work`
// on a thread of its own, which fills in the outcome and frees the folder.
template <class Work>
auto start(const std::string& folder, Work work) -> std::shared_ptr<Outcome<decltype(work())>> {
  using Result = decltype(work());
  if (const std::string refused = admit(folder); !refused.empty()) {
    throw FileSystemTimeout(refused);
  }
  auto outcome = std::make_shared<Outcome<Result>>();
  run_on_worker([outcome, folder, work = std::optional<Work>(std::move(work))]() mutable {
    std::optional<Result> value;
    std::exception_ptr failure;
    try {
      value.emplace((*work)());
    } catch (...) {
      failure = std::current_exception();
    }
    work.reset();  // what it holds is freed before the caller goes on
    // Free for the next call before this one is seen to be done, so that a
    // caller that calls again at once finds this thread waiting.
    worker_done();
    {
      std::lock_guard lock(outcome->mutex);
      outcome->value = std::move(value);
      outcome->failure = failure;
      outcome->done = true;
    }
    outcome->finished.notify_all();
    release(folder, outcome);
  });
  return outcome;
}

// Gives the outcome of a call that is done, or records it as stuck and
// throws FileSystemTimeout naming `what` and `limit`.
template <class Result>
Result result_of(const std::string& folder, const char* what, std::chrono::milliseconds limit,
                 const std::shared_ptr<Outcome<Result>>& outcome) {
  {
    std::lock_guard lock(outcome->mutex);
    if (outcome->done) {
      if (outcome->failure) std::rethrow_exception(outcome->failure);
      return std::move(*outcome->value);
    }
  }
  std::string text = std::string("the ") + what + " did not finish within " + seconds_text(limit);
  record_stuck(folder, outcome, text);
  throw FileSystemTimeout(text);
}

// Waits, without holding the event loop, until the call is done or
// `deadline` has passed. Cancelled, it leaves the call to its thread as a
// stuck one on `folder`, refused with "the <what> has not finished". All
// must outlive the wait.
template <class Result>
boost::asio::awaitable<void> co_wait(const std::string& folder, const char* what,
                                     const std::shared_ptr<Outcome<Result>>& outcome,
                                     std::chrono::steady_clock::time_point deadline) {
  {
    // Most calls finish within microseconds: those give their outcome
    // without the task leaving the loop's hands at all.
    std::unique_lock lock(outcome->mutex);
    const auto now = std::chrono::steady_clock::now();
    const auto quick = std::min<std::chrono::steady_clock::duration>(
        QUICK_WAIT, std::max<std::chrono::steady_clock::duration>(deadline - now, {}));
    if (outcome->finished.wait_for(lock, quick, [&] { return outcome->done; })) co_return;
  }
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  std::chrono::milliseconds pause{1};
  for (;;) {
    {
      std::lock_guard lock(outcome->mutex);
      if (outcome->done) co_return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) co_return;
    timer.expires_after(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    try {
      co_await timer.async_wait(boost::asio::use_awaitable);
    } catch (...) {
      record_stuck(folder, outcome, std::string("the ") + what + " has not finished");
      throw;
    }
    pause = std::min(pause * 2, POLL_LONGEST);
  }
}

}  // namespace time_limited

// Runs `work` (a file-system call on `folder`, such as its listing) on a
// thread of its own and waits for it at most `limit`, so that a share that
// stops answering (NFS or SMB with its server gone, a FUSE mount that hangs)
// holds that thread and not the caller for ever. Gives what `work` returns
// and passes on what it throws.
//
// Throws FileSystemTimeout "the <what> did not finish within <N> seconds"
// when it does not return in time; the thread is left to finish by itself
// (nothing can end a thread stuck in the kernel). While it is stuck, every
// further call on `folder` throws FileSystemTimeout with the same text at
// once, without a new thread;
// so at most one thread per folder, and MAX_STUCK_CALLS in all, can pile
// up. Thread-safe. It blocks the caller: the event loop uses
// co_call_with_time_limit instead.
template <class Work>
auto call_with_time_limit(const std::string& folder, const char* what, Work work,
                          std::chrono::milliseconds limit = FILE_SYSTEM_LIMIT) -> decltype(work()) {
  auto outcome = time_limited::start(folder, std::move(work));
  {
    std::unique_lock lock(outcome->mutex);
    outcome->finished.wait_for(lock, limit, [&] { return outcome->done; });
  }
  return time_limited::result_of(folder, what, limit, outcome);
}

// call_with_time_limit for a task of the event loop. A call that finishes
// within QUICK_WAIT is waited for on the spot; after that the task waits and
// the loop does not, so the loop's other tasks (the service watchdog's
// ping, a stop) go on while the call runs: a share that hangs holds the
// loop for QUICK_WAIT once, not for the limit. The task looks for the
// outcome at short intervals that grow up to POLL_LONGEST; nothing of the
// loop is handed to the thread, which may outlive the loop. Cancelling the
// task abandons the call as the time limit does.
//
// `work` is taken by reference, to be moved from: GCC 12 destroys an
// argument made for a coroutine within a co_await twice, so callers name it.
template <class Work>
auto co_call_with_time_limit(const std::string& folder, const char* what, Work&& work,
                             std::chrono::milliseconds limit = FILE_SYSTEM_LIMIT)
    -> boost::asio::awaitable<decltype(work())> {
  auto outcome = time_limited::start(folder, std::forward<Work>(work));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  co_await time_limited::co_wait(folder, what, outcome, deadline);
  co_return time_limited::result_of(folder, what, limit, outcome);
}

}  // namespace corvane

#endif  // CORVANE_FILES_TIME_LIMITED_CALL_H_
