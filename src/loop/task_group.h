#ifndef CORVANE_LOOP_TASK_GROUP_H_
#define CORVANE_LOOP_TASK_GROUP_H_

#include <boost/asio/awaitable.hpp>
#include <vector>

#include "loop/asio.h"

namespace corvane {

// Starts `tasks` in their order on the caller's executor and waits until
// one of them fails; that failure is then rethrown unchanged (same type,
// same message). A task that ends without failure drops out and the wait
// goes on. When every task has ended without failure, this returns.
//
// The tasks still running after a failure are not stopped: they go on, and
// are destroyed with the event loop when it is closed. If this wait itself
// is cancelled it fails with asio::error::operation_aborted and likewise
// leaves the tasks running.
asio::awaitable<void> run_until_first_failure(std::vector<asio::awaitable<void>> tasks);

}  // namespace corvane

#endif  // CORVANE_LOOP_TASK_GROUP_H_
