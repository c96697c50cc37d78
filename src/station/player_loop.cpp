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

// A length VLC reports above a day is a broken header, not a programme.
constexpr double LONGEST_LENGTH = 24 * 3600;

// Items that play for their own length are left to VLC to end: with its
// repeat off, VLC moves on at the end of the file to the entry that was
// appended behind it, without showing the file's start again or cutting
// its end. VLC tells lengths in whole seconds, cut down, so the file ends
// within a second after that length: the next item is appended LEAD
// before it, and the playlist is read from then on, every READ_PAUSE, to
// learn when VLC moved on. Items shorter than SHORTEST_FLOWING are
// switched at the end of their length with in_play.
constexpr double LEAD = 1.0;
constexpr double READ_PAUSE = 0.25;
constexpr int MOVE_READS = 9;  // over two seconds after the length
constexpr double SHORTEST_FLOWING = 2.0;

// Appended behind each item handed on that way: VLC passes over an entry
// it cannot open to the next entry at once, so this one turning current
// tells that the item before it could not be played.
constexpr const char* SENTINEL = "vlc://nop";

// An item handed to VLC behind the one that plays, until VLC moves on.
struct Appended {
  PlaylistItem item;
  std::string playlist;  // the name of the item's playlist
  // Its entry and the one behind it; unknown when VLC's answer had no body.
  std::optional<int64_t> id;
  std::optional<int64_t> sentinel;
};

// An item chosen ahead and put back, and the name of its playlist.
struct Held {
  PlaylistItem item;
  std::string playlist;
};

// The item VLC moved on to: its play time and whether VLC told it (a
// length it reported), and how long ago VLC took it, at most.
struct Arrived {
  PlaylistItem item;
  std::string playlist;
  double length = 0;
  bool opened_length = false;
  double late = 0;
};

// The loop's state between passes, and its steps, each awaited in turn.
class PlayerLoop {
 public:
  PlayerLoop(MediaPlayer& player, Queue<Playlist*>& rebuild_events_queue,
             Queue<PlaylistItem>& periodic_items_queue, PlayerSettings settings, RunEvents& events,
             Timers& timers, std::function<void()> rebuild_now, PlayerHook* hook)
      : _player(player),
        _rebuild_events_queue(rebuild_events_queue),
        _periodic_items_queue(periodic_items_queue),
        _settings(std::move(settings)),
        _events(events),
        _timers(timers),
        _rebuild_now(std::move(rebuild_now)),
        _hook(hook != nullptr ? *hook : _no_hook) {}

  // One pass: choose the next item (or take the one VLC moved on to),
  // start it when it is new, find its play time, announce it, and wait for
  // the end of that time or a rebuild.
  asio::awaitable<void> pass() {
    if (_arrived) co_return co_await arrived_pass(*std::exchange(_arrived, std::nullopt));
    const std::optional<PlaylistItem> item = co_await next_item();
    if (!item) co_return;
    const std::string path(item->path);
    const bool exists = co_await is_existing_file(path);
    if (!exists) {
      missing(path);
      co_return;
    }
    _skipped.clear();
    _rebuilt_for.erase(path);
    // A playlist file starts anew each time: VLC plays its entries once.
    const bool is_new =
        !_current_item_path || path != *_current_item_path || is_playlist_file(path);
    // A playlist file with a fixed play time loops over its entries until
    // the time runs out.
    const bool cycles = is_fixed(*item) && is_playlist_file(path);
    if (is_new) co_await _hook.before_item();
    pass_began(*item);
    if (is_new) co_await start_item(path, cycles);
    const std::optional<double> play_duration = co_await play_time(*item);
    if (!play_duration) {
      _events.pass_unplayed();
      co_return co_await cannot_play(path);
    }
    if (is_new) announce(path, *play_duration);
    if (is_new && !is_fixed(*item) && *play_duration >= SHORTEST_FLOWING && _opened_length) {
      co_await hand_on(*play_duration - LENGTH_DELAY, *play_duration);
      co_return pass_ended();
    }
    if (cycles) {
      co_await set_modes({.repeat = false, .loop = true});
    } else {
      co_await repeat_on_for_fixed_or_short();
    }
    co_await wait_or_rebuild(*play_duration);
    pass_ended();
  }

 private:
  // The item VLC moved on to by itself: announced now, then handed on the
  // same way when it plays for its length, else left to VLC's repeat.
  asio::awaitable<void> arrived_pass(Arrived arrived) {
    const std::string path(arrived.item.path);
    _item_playlist = arrived.playlist;
    pass_began(arrived.item);
    _skipped.clear();
    _rebuilt_for.erase(path);
    _unplayable.erase(path);
    _failed_last.reset();
    const bool fixed = is_fixed(arrived.item);
    const double play_duration = fixed ? fixed_time(arrived.item) : arrived.length;
    announce(path, play_duration);
    if (!fixed && arrived.opened_length && play_duration >= SHORTEST_FLOWING) {
      co_await hand_on(play_duration - arrived.late, play_duration);
      co_return pass_ended();
    }
    co_await repeat_on_for_fixed_or_short();
    co_await wait_or_rebuild(play_duration - arrived.late);
    pass_ended();
  }

  // A showing of `item` begins: as it is handed to the player, as VLC
  // moves on to it, or, when it follows itself, as its next play time
  // begins.
  void pass_began(const PlaylistItem& item) {
    _replaced = false;
    _events.pass_started(
        {.path = std::string(item.path), .playlist = _item_playlist, .source = item.source->path});
  }

  // The showing ends: replaced when a rebuilt playlist took over during it.
  void pass_ended() {
    _events.pass_ended(std::exchange(_replaced, false) ? PassEnd::REPLACED : PassEnd::DONE);
  }

  void announce(const std::string& path, double play_duration) {
    logger().info(fmt::format("Playing {} for {} seconds.", escape_control(path),
                              static_cast<int64_t>(std::min(play_duration, LONGEST_PLAY_TIME))));
    _current_item_path = path;
    _events.item_started(
        {.path = path, .seconds = play_duration, .playlist = _item_playlist, .next_rebuild = {}});
  }

  static bool is_fixed(const PlaylistItem& item) { return fixed_time(item) != 0; }
  static double fixed_time(const PlaylistItem& item) {
    return static_cast<double>(item.source->item_play_duration.count());
  }

  // An advert put back, else the advert that waits, else the regular item
  // put back, else the playlist's next item. Without a playlist, VLC's playlist is emptied and the
  // loop waits for a rebuild first. No item when the playlist has none: it is dropped.
  asio::awaitable<std::optional<PlaylistItem>> next_item() {
    if (_playlist == nullptr) {
      _current_item_path.reset();
      co_await empty_player();
      if (_rebuild_events_queue.empty()) {
        _events.idle();
        _hook.nothing_to_play();
      }
      _playlist = co_await _rebuild_events_queue.get();
    }
    if (_held && _held->playlist == ADVERTS_PLAYLIST) co_return take_held();
    if (auto advert = _periodic_items_queue.get_nowait()) {
      _item_playlist = ADVERTS_PLAYLIST;
      co_return advert;
    }
    if (_held) co_return take_held();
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

  std::optional<PlaylistItem> take_held() {
    _item_playlist = _held->playlist;
    return std::exchange(_held, std::nullopt)->item;
  }

  // VLC could not open the item's file: the next item follows at once,
  // with one warning per file until it plays. When that file was also the
  // last that failed, with nothing played since (a playlist of files that
  // VLC cannot open), the image time passes first, so the loop neither
  // spins nor floods the log.
  asio::awaitable<void> cannot_play(const std::string& path) {
    _current_item_path.reset();
    if (_unplayable.insert(path).second) {
      logger().warn(
          fmt::format("VLC cannot play {}; going on with the next item.", escape_control(path)));
    }
    const bool again = _failed_last == path;
    _failed_last = path;
    if (again) co_await wait_or_rebuild(_settings.image_play_duration.count());
  }

  // Hands the file to VLC; a playlist file replaces what VLC holds. With
  // `modes_needed`, VLC's modes are read first if still unknown, while
  // nothing plays.
  asio::awaitable<void> start_item(const std::string& path, bool modes_needed) {
    if (has_suffix_lowered(path, _settings.playlist_extensions)) co_await empty_player();
    if (modes_needed) co_await know_modes();
    const AddedEntry added = co_await _player.add(path);
    _appended.reset();
    _sentinel.reset();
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

  asio::awaitable<void> empty_player() {
    co_await _player.empty();
    _entries_after.clear();
    _appended.reset();
    _sentinel.reset();
  }

  // The source's play time, else the length VLC tells, else the image
  // time. None when VLC could not open the file.
  asio::awaitable<std::optional<double>> play_time(const PlaylistItem& item) {
    _opened_length = false;
    if (is_fixed(item)) co_return fixed_time(item);
    co_await _timers.wait(seconds(LENGTH_DELAY));
    // The playlist, not VLC's status: see VLCHTTPClient.
    const PlayerStatus status = co_await _player.play_status();
    if (!status.opened) co_return std::nullopt;
    note_entries_after(std::string(item.path), status);
    _unplayable.erase(std::string(item.path));
    _failed_last.reset();
    _opened_length = status.length > 0 && status.length <= LONGEST_LENGTH;
    co_return length_or_image_time(item, status.length);
  }

  // A length VLC tells, or the image time when it tells none or one that
  // cannot be true.
  double length_or_image_time(const PlaylistItem& item, double length) const {
    if (length > LONGEST_LENGTH) {
      logger().warn(fmt::format(
          "VLC reports {} seconds for {}; playing it for the image time of {} seconds instead.",
          static_cast<int64_t>(std::min(length, LONGEST_PLAY_TIME)), escape_control(item.path),
          _settings.image_play_duration.count()));
      return _settings.image_play_duration.count();
    }
    return length <= 0 ? _settings.image_play_duration.count() : length;
  }

  // What VLC plays now is left to its repeat: on, and its loop off, unless
  // corvane changed them to hand items on or to loop over a playlist
  // file's entries. Nothing is sent while corvane has not read them.
  asio::awaitable<void> repeat_on_for_fixed_or_short() {
    if (_modes) co_await set_modes({.repeat = true, .loop = false});
  }

  // VLC's modes, read once; corvane, VLC's only driver, knows them after.
  asio::awaitable<void> know_modes() {
    if (!_modes) _modes = co_await _player.modes();
  }

  // Turns VLC's repeat and loop to `wanted`, each toggled only when it
  // differs.
  asio::awaitable<void> set_modes(PlayModes wanted) {
    co_await know_modes();
    if (_modes->repeat != wanted.repeat) {
      co_await _player.toggle_repeat();
      _modes->repeat = wanted.repeat;
    }
    if (_modes->loop != wanted.loop) {
      co_await _player.toggle_loop();
      _modes->loop = wanted.loop;
    }
  }

  // The item that plays ends by itself `left` from now, `play_duration`
  // after it started. A little before, the next item is chosen: the same
  // file again plays on under VLC's repeat as before; another is appended
  // behind it with VLC's repeat off, and the loop waits for VLC to move on.
  asio::awaitable<void> hand_on(double left, double play_duration) {
    if (co_await wait_or_rebuild(left - LEAD)) co_return;
    while (!_entries_after.empty()) {
      const std::optional<double> entry = co_await next_entry();
      if (!entry) co_return;
      if (co_await wait_or_rebuild(*entry - LEAD)) co_return;
    }
    const std::optional<PlaylistItem> next = co_await next_item();
    if (!next) co_return co_await wait_or_rebuild_rest(LEAD);
    bool held = is_playlist_file(std::string(next->path)) ||
                (_current_item_path && next->path == *_current_item_path);
    if (!held) {
      // Locals, not temporaries of the co_await: GCC 12 destroys such
      // temporaries twice.
      const std::string path(next->path);
      const bool exists = co_await is_existing_file(path);
      held = !exists;
    }
    if (held) {
      // Played as before, by the next pass; a file that is gone is told
      // there.
      hold(*next);
      co_await repeat_on_for_fixed_or_short();
      co_return co_await wait_or_rebuild_rest(LEAD + (play_duration - left));
    }
    co_await set_modes({.repeat = false, .loop = false});
    co_await append(*next, _item_playlist);
    co_await wait_for_move();
  }

  bool is_playlist_file(const std::string& path) const {
    return has_suffix_lowered(path, _settings.playlist_extensions);
  }

  // VLC replaced a playlist file that it was given by its entries: those
  // after the one that plays follow it, with VLC's repeat off.
  void note_entries_after(const std::string& path, const PlayerStatus& status) {
    _entries_after.clear();
    if (!is_playlist_file(path) || !status.current_id) return;
    const auto current = std::find(status.listed.begin(), status.listed.end(), *status.current_id);
    if (current != status.listed.end()) _entries_after.assign(current + 1, status.listed.end());
  }

  // Lets VLC play on to the playlist file's next entry: VLC's repeat off,
  // LEAD waited, then the playlist read until VLC names that entry
  // current. The entry's length, counted from now; none when VLC did not
  // move on (the next item then starts with in_play) or a rebuild came.
  asio::awaitable<std::optional<double>> next_entry() {
    co_await set_modes({.repeat = false, .loop = false});
    const int64_t wanted = _entries_after.front();
    double pause = LEAD;
    for (int read = 0; read <= MOVE_READS; ++read, pause = READ_PAUSE) {
      if (co_await wait_or_rebuild(pause)) co_return std::nullopt;
      PlayerStatus status = co_await _player.play_status();
      if (status.current_id != wanted) continue;
      _entries_after.erase(_entries_after.begin());
      double late = 0;
      if (!status.opened) {
        if (co_await wait_or_rebuild(LENGTH_DELAY)) co_return std::nullopt;
        status = co_await _player.play_status();
        late = LENGTH_DELAY;
      }
      if (status.length <= 0 || status.length > LONGEST_LENGTH) break;
      co_return status.length - late;
    }
    // Not moved on, or to an entry whose end VLC does not tell.
    _entries_after.clear();
    _current_item_path.reset();
    co_return std::nullopt;
  }

  // Puts `item` of the playlist in hand back, to be played next (after the
  // adverts that wait, unless it is one).
  void hold(const PlaylistItem& item) { _held = Held{item, _item_playlist}; }

  // Appends `item` and the sentinel behind it, deleting the sentinel that
  // was behind the item that plays.
  asio::awaitable<void> append(const PlaylistItem& item, const std::string& playlist) {
    if (_sentinel) co_await _player.remove(*std::exchange(_sentinel, std::nullopt));
    std::vector<std::string> options;
    if (!is_fixed(item)) {
      options.push_back(fmt::format(":image-duration={}", _settings.image_play_duration.count()));
    }
    const AddedEntry added = co_await _player.append(std::string(item.path), std::move(options));
    const AddedEntry sentinel = co_await _player.append(SENTINEL, {});
    _appended = Appended{item, playlist, added.id, sentinel.id};
  }

  // Waits LEAD, then reads VLC's playlist until it names the appended
  // entry or the sentinel current. A rebuild cuts in as always; an advert
  // that falls due meanwhile takes the appended entry's place.
  asio::awaitable<void> wait_for_move() {
    double pause = LEAD;
    for (int read = 0; read <= MOVE_READS; ++read, pause = READ_PAUSE) {
      if (co_await wait_or_rebuild(pause)) co_return;
      if (!_periodic_items_queue.empty() && _appended->playlist != ADVERTS_PLAYLIST) {
        co_await advert_first();
      }
      const PlayerStatus status = co_await _player.play_status();
      if (_appended->id && status.current_id == _appended->id) {
        co_return co_await moved_on(status);
      }
      if (_appended->sentinel && status.current_id == _appended->sentinel) {
        const Appended gone = *std::exchange(_appended, std::nullopt);
        co_return co_await cannot_play(std::string(gone.item.path));
      }
    }
    // VLC did not move on: the appended item is started as always.
    const Appended late = *std::exchange(_appended, std::nullopt);
    _held = Held{late.item, late.playlist};
    _current_item_path.reset();
  }

  // Replaces the appended regular item with the advert that fell due; the
  // regular item follows the adverts.
  asio::awaitable<void> advert_first() {
    const Appended regular = *std::exchange(_appended, std::nullopt);
    if (regular.id) co_await _player.remove(*regular.id);
    if (regular.sentinel) co_await _player.remove(*regular.sentinel);
    _held = Held{regular.item, regular.playlist};
    const std::optional<PlaylistItem> advert = _periodic_items_queue.get_nowait();
    co_await append(*advert, ADVERTS_PLAYLIST);
  }

  // VLC plays the appended entry: the entries before it are deleted and
  // the next pass announces it. An entry that VLC has not opened yet is
  // read once more after the usual pause.
  asio::awaitable<void> moved_on(PlayerStatus status) {
    const Appended appended = *std::exchange(_appended, std::nullopt);
    double late = 0;
    if (!status.opened) {
      if (co_await wait_or_rebuild(LENGTH_DELAY)) co_return;
      status = co_await _player.play_status();
      late = LENGTH_DELAY;
      if (status.current_id != appended.id || !status.opened) {
        co_return co_await cannot_play(std::string(appended.item.path));
      }
    }
    for (const int64_t id : status.listed) {
      if (id == appended.id) break;
      co_await _player.remove(id);
    }
    _sentinel = appended.sentinel;
    _arrived = Arrived{appended.item, appended.playlist,
                       length_or_image_time(appended.item, status.length),
                       status.length > 0 && status.length <= LONGEST_LENGTH, late};
  }

  // The play time runs out or a rebuilt playlist arrives, whichever comes
  // first. The queue wait takes nothing, so a playlist that arrived is
  // taken here also when both finished together. True when it arrived.
  asio::awaitable<bool> wait_or_rebuild(double play_duration) {
    co_await (_timers.wait(seconds(play_duration)) || _rebuild_events_queue.wait());
    if (auto rebuilt = _rebuild_events_queue.get_nowait()) {
      _playlist = *rebuilt;
      _current_item_path.reset();
      _held.reset();
      _arrived.reset();
      _replaced = true;
      co_await empty_player();
      co_return true;
    }
    co_return false;
  }
  asio::awaitable<void> wait_or_rebuild_rest(double left) { co_await wait_or_rebuild(left); }

  MediaPlayer& _player;
  Queue<Playlist*>& _rebuild_events_queue;
  Queue<PlaylistItem>& _periodic_items_queue;
  const PlayerSettings _settings;
  RunEvents& _events;
  Timers& _timers;
  const std::function<void()> _rebuild_now;
  PlayerHook _no_hook;
  PlayerHook& _hook;
  Playlist* _playlist = nullptr;
  std::optional<std::string> _current_item_path;
  std::string _item_playlist;  // the name of the playlist of the item in hand
  // Missing files that made a rebuild, until they play again.
  std::set<std::string> _rebuilt_for;
  // Missing files skipped since the last item that played.
  std::set<std::string> _skipped;
  // VLC's repeat and loop; unknown until first needed, then kept by
  // corvane, its only driver.
  std::optional<PlayModes> _modes;
  // Whether the last length read was one VLC told for an opened input.
  bool _opened_length = false;
  // Whether a rebuilt playlist took over since the pass began.
  bool _replaced = false;
  // An item chosen ahead and put back.
  std::optional<Held> _held;
  // The entries of the playlist file that plays still to come.
  std::vector<int64_t> _entries_after;
  // The item appended behind the one that plays, until VLC moves on.
  std::optional<Appended> _appended;
  // The sentinel behind the entry that plays, when VLC moved on to it.
  std::optional<int64_t> _sentinel;
  // The item VLC moved on to, until its pass.
  std::optional<Arrived> _arrived;
  // Files VLC could not play, warned about, until they play; the last one.
  std::set<std::string> _unplayable;
  std::optional<std::string> _failed_last;
};

}  // namespace

asio::awaitable<void> player_coro(MediaPlayer& player, Queue<Playlist*>& rebuild_events_queue,
                                  Queue<PlaylistItem>& periodic_items_queue,
                                  PlayerSettings settings, RunEvents& events, Timers& timers,
                                  std::function<void()> rebuild_now, PlayerHook* hook) {
  PlayerLoop loop(player, rebuild_events_queue, periodic_items_queue, std::move(settings), events,
                  timers, std::move(rebuild_now), hook);
  for (;;) co_await loop.pass();
}

}  // namespace corvane
