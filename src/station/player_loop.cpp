#include "station/player_loop.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "files/file_name.h"
#include "files/file_suffix.h"
#include "files/native_path.h"
#include "files/time_limited_call.h"
#include "log/escape.h"
#include "log/log.h"
#include "loop/asio.h"
#include "loop/timers.h"
#include "playlist/playlist_names.h"

namespace corvane {

namespace {

using namespace asio::experimental::awaitable_operators;

// Asked within FILE_SYSTEM_LIMIT, as a call on the file's folder, without
// holding the loop: on a share that hangs the file counts as missing.
asio::awaitable<bool> is_existing_file(const std::string& path) {
  const std::string folder = path.substr(0, path.find_last_of(path_separators(current_platform())));
  // Named, not a temporary of the co_await: GCC 12 destroys such
  // temporaries twice.
  auto check = [path] {
    std::error_code ec;
    return std::filesystem::is_regular_file(native_path(path), ec);
  };
  bool exists = false;
  try {
    exists = co_await co_call_with_time_limit(folder, "check of the file", std::move(check));
  } catch (const FileSystemTimeout&) {
  }
  co_return exists;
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
             Timers& timers, std::function<void()> rebuild_now)
      : _player(player),
        _rebuild_events_queue(rebuild_events_queue),
        _periodic_items_queue(periodic_items_queue),
        _settings(std::move(settings)),
        _events(events),
        _timers(timers),
        _rebuild_now(std::move(rebuild_now)) {}

  // One pass: choose the next item, start it when it is new, find its play
  // time, announce it, and wait for the end of that time or a rebuild.
  asio::awaitable<void> pass() {
    const std::optional<PlaylistItem> item = co_await next_item();
    if (!item) co_return;
    const std::string path(item->path);
    if (!co_await is_existing_file(path)) {
      missing(path);
      co_return;
    }
    _skipped.clear();
    _rebuilt_for.erase(path);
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

  // The item's file is gone. Without a rebuild hook, playback stops until
  // the next rebuild. With one, the playlists are rebuilt at once (the
  // rebuilt playlist then waits in the queue); a file that is still named
  // after its rebuild is skipped, and once every item of the round was
  // skipped the loop stops until the next rebuild, so a listing that keeps
  // naming files that cannot be opened neither loops nor spins.
  void missing(const std::string& path) {
    logger().warn(
        fmt::format("{} does not exist anymore, but normally this shouldn\u2019t happen. "
                    "Stopping until next rebuild.",
                    escape_control(path)));
    _events.file_missing();
    if (_rebuild_now && _rebuilt_for.insert(path).second) {
      _playlist = nullptr;
      _rebuild_now();
      return;
    }
    if (_rebuild_now && _skipped.insert(path).second) return;
    _playlist = nullptr;
  }

  // Hands the file to VLC; a playlist file replaces what VLC holds.
  asio::awaitable<void> start_item(const std::string& path) {
    if (has_suffix_lowered(path, _settings.playlist_extensions)) co_await empty_player();
    const AddedEntry added = co_await _player.add(path);
    co_await note_current(added);
  }

  // VLC keeps every file it is given as an entry of its playlist, and a
  // day of short items would leave it tens of thousands. The answer to an
  // add lists VLC's entries and which one plays: every other entry but the
  // new one is deleted then, so VLC holds three entries at most and
  // playback is never touched. Until the new file takes over, the one that
  // plays is the previous file's; when the answer names none, nothing is
  // deleted this time.
  asio::awaitable<void> note_current(const AddedEntry& added) {
    if (!added.current_id) co_return;
    for (const int64_t id : added.listed) {
      if (id != added.id && id != *added.current_id) co_await _player.remove(id);
    }
  }

  asio::awaitable<void> empty_player() { co_await _player.empty(); }

  // The source's play time, else the length VLC tells, else the image time.
  asio::awaitable<double> play_time(const PlaylistItem& item) {
    const double fixed = static_cast<double>(item.source->item_play_duration.count());
    if (fixed != 0) co_return fixed;
    co_await _timers.wait(seconds(LENGTH_DELAY));
    // The playlist, not VLC's status: see VLCHTTPClient.
    const PlayerStatus status = co_await _player.play_status();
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
  const std::function<void()> _rebuild_now;
  Playlist* _playlist = nullptr;
  std::optional<std::string> _current_item_path;
  std::string _item_playlist;  // the name of the playlist of the item in hand
  // Missing files that made a rebuild, until they play again.
  std::set<std::string> _rebuilt_for;
  // Missing files skipped since the last item that played.
  std::set<std::string> _skipped;
};

}  // namespace

asio::awaitable<void> player_coro(MediaPlayer& player, Queue<Playlist*>& rebuild_events_queue,
                                  Queue<PlaylistItem>& periodic_items_queue,
                                  PlayerSettings settings, RunEvents& events, Timers& timers,
                                  std::function<void()> rebuild_now) {
  PlayerLoop loop(player, rebuild_events_queue, periodic_items_queue, std::move(settings), events,
                  timers, std::move(rebuild_now));
  for (;;) co_await loop.pass();
}

}  // namespace corvane
