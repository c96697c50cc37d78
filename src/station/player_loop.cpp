#include "station/player_loop.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <chrono>
#include <filesystem>
#include <optional>

#include "files/file_suffix.h"
#include "log/escape.h"
#include "log/log.h"
#include "loop/asio.h"
#include "loop/timers.h"
#include "playlist/playlist_names.h"

namespace corvane {

namespace {

using namespace asio::experimental::awaitable_operators;

bool is_existing_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Play times come from settings and from VLC; anything beyond a few years
// is cut there, so the conversion to the timer's clock cannot overflow.
constexpr double LONGEST_PLAY_TIME = 1e8;

double bounded(double s) { return s > 0 ? std::min(s, LONGEST_PLAY_TIME) : 0; }

Timers::Duration seconds(double s) {
  return std::chrono::duration_cast<Timers::Duration>(std::chrono::duration<double>(bounded(s)));
}

// VLC needs a moment after in_play before it tells the new input's length.
constexpr double LENGTH_DELAY = 0.25;

// The loop's state between passes, and its steps, each awaited in turn.
class PlayerLoop {
 public:
  PlayerLoop(MediaPlayer& player, Queue<Playlist*>& rebuild_events_queue,
             Queue<PlaylistItem>& periodic_items_queue, PlayerSettings settings, RunEvents& events,
             Timers& timers)
      : _player(player),
        _rebuild_events_queue(rebuild_events_queue),
        _periodic_items_queue(periodic_items_queue),
        _settings(std::move(settings)),
        _events(events),
        _timers(timers) {}

  // One pass: choose the next item, start it when it is new, find its play
  // time, announce it, and wait for the end of that time or a rebuild.
  asio::awaitable<void> pass() {
    const std::optional<PlaylistItem> item = co_await next_item();
    if (!item) co_return;
    const std::string path(item->path);
    if (!is_existing_file(path)) {
      logger().warn(
          fmt::format("{} does not exist anymore, but normally this shouldn\u2019t happen. "
                      "Stopping until next rebuild.",
                      escape_control(path)));
      _events.file_missing();
      _playlist = nullptr;
      co_return;
    }
    const bool is_new = !_current_item_path || path != *_current_item_path;
    if (is_new) co_await start_item(path);
    const double play_duration = co_await play_time(*item);
    if (is_new) {
      logger().info(fmt::format("Playing {} for {} seconds.", escape_control(path),
                                static_cast<int64_t>(std::min(play_duration, LONGEST_PLAY_TIME))));
      _current_item_path = path;
      _events.item_started(
          {.path = path, .seconds = play_duration, .playlist = _item_playlist, .next_rebuild = {}});
    }
    co_await wait_or_rebuild(play_duration);
  }

 private:
  // The advert that waits, else the playlist's next item. Without a
  // playlist, VLC's playlist is emptied and the loop waits for a rebuild
  // first. No item when the playlist has none: it is dropped.
  asio::awaitable<std::optional<PlaylistItem>> next_item() {
    if (_playlist == nullptr) {
      _current_item_path.reset();
      co_await empty_player();
      if (_rebuild_events_queue.empty()) _events.idle();
      _playlist = co_await _rebuild_events_queue.get();
    }
    if (auto advert = _periodic_items_queue.get_nowait()) {
      _item_playlist = ADVERTS_PLAYLIST;
      co_return advert;
    }
    _item_playlist = _playlist->name;
    std::optional<PlaylistItem> item = _playlist->get_next();
    if (!item) _playlist = nullptr;
    co_return item;
  }

  // Hands the file to VLC; a playlist file replaces what VLC holds. Before
  // another file joins VLC's playlist, the entry that plays now is noted
  // (unless a status read during its play time told it already), so that
  // the one before it can go.
  asio::awaitable<void> start_item(const std::string& path) {
    if (has_suffix_lowered(path, _settings.playlist_extensions)) {
      co_await empty_player();
    } else if (_current_item_path && !_entry_seen_since_add) {
      co_await note_current((co_await _player.play_status()).current_id);
    }
    co_await _player.add(path);
    _entry_seen_since_add = false;
  }

  // VLC keeps every file it is given as an entry of its playlist, and a
  // day of short items would leave it tens of thousands. An entry is
  // deleted once another one is seen playing: never the one that plays (a
  // file that follows itself stays the same entry), and only after its
  // successor has taken over, so playback is never touched.
  asio::awaitable<void> note_current(std::optional<int64_t> current) {
    // VLC tells no entry (say, a file it could not open): asking again
    // before the next file would tell nothing more.
    if (!current) {
      _entry_seen_since_add = true;
      co_return;
    }
    // The entry seen before: the new file has not taken over yet, so VLC
    // is asked again before the next one.
    if (current == _played_id) co_return;
    if (_played_id) co_await _player.remove(*_played_id);
    _played_id = current;
    _entry_seen_since_add = true;
  }

  asio::awaitable<void> empty_player() {
    _played_id.reset();
    co_await _player.empty();
  }

  // The source's play time, else the length VLC tells, else the image time.
  asio::awaitable<double> play_time(const PlaylistItem& item) {
    const double fixed = static_cast<double>(item.source->item_play_duration.count());
    if (fixed != 0) co_return fixed;
    co_await _timers.wait(seconds(LENGTH_DELAY));
    const PlayerStatus status = co_await _player.play_status();
    co_await note_current(status.current_id);
    co_return status.length <= 0 ? _settings.image_play_duration.count() : status.length;
  }

  // The play time runs out or a rebuilt playlist arrives, whichever comes
  // first. The queue wait takes nothing, so a playlist that arrived is
  // taken here also when both finished together.
  asio::awaitable<void> wait_or_rebuild(double play_duration) {
    co_await (_timers.wait(seconds(play_duration)) || _rebuild_events_queue.wait());
    if (auto rebuilt = _rebuild_events_queue.get_nowait()) {
      _playlist = *rebuilt;
      _current_item_path.reset();
      co_await empty_player();
    }
  }

  MediaPlayer& _player;
  Queue<Playlist*>& _rebuild_events_queue;
  Queue<PlaylistItem>& _periodic_items_queue;
  const PlayerSettings _settings;
  RunEvents& _events;
  Timers& _timers;
  Playlist* _playlist = nullptr;
  std::optional<std::string> _current_item_path;
  std::string _item_playlist;  // the name of the playlist of the item in hand
  // The entry of VLC's playlist last seen playing; deleted once another is.
  std::optional<int64_t> _played_id;
  // Whether a status read since the last file was given showed a new entry
  // (or that VLC tells none).
  bool _entry_seen_since_add = false;
};

}  // namespace

asio::awaitable<void> player_coro(MediaPlayer& player, Queue<Playlist*>& rebuild_events_queue,
                                  Queue<PlaylistItem>& periodic_items_queue,
                                  PlayerSettings settings, RunEvents& events, Timers& timers) {
  PlayerLoop loop(player, rebuild_events_queue, periodic_items_queue, std::move(settings), events,
                  timers);
  for (;;) co_await loop.pass();
}

}  // namespace corvane
