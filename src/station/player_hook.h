#ifndef CORVANE_STATION_PLAYER_HOOK_H_
#define CORVANE_STATION_PLAYER_HOOK_H_

#include <boost/asio/awaitable.hpp>

#include "loop/asio.h"

namespace corvane {

// What the player loop lets another part do around its items: awaited
// before each new item is handed to the player, and told when the loop
// starts to wait with nothing to play. Both are called on the loop's
// thread. The defaults do nothing.
class PlayerHook {
 public:
  virtual ~PlayerHook() = default;

  // Must not fail; the item waits for it.
  virtual asio::awaitable<void> before_item() { co_return; }
  virtual void nothing_to_play() {}
};

}  // namespace corvane

#endif  // CORVANE_STATION_PLAYER_HOOK_H_
