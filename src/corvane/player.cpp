#include "corvane/player.h"

#include <fmt/format.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "log/log.h"
#include "utils/file_suffix.h"

namespace corvane {

namespace {

using namespace asio::experimental::awaitable_operators;

bool is_existing_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// VLC's "length" in seconds; 0 when the status has none or it is no number.
double length_of(const nlohmann::json& status) {
  if (!status.is_object()) return 0;
  auto it = status.find("length");
  if (it == status.end() || !it->is_number()) return 0;
  return it->get<double>();
}

// Play times come from settings and from VLC; anything beyond a few years
// is cut there, so the conversion to the timer's clock cannot overflow.
constexpr double kLongestPlayTime = 1e8;

double bounded(double s) { return s > 0 ? std::min(s, kLongestPlayTime) : 0; }

asio::steady_timer::duration seconds(double s) {
  return std::chrono::duration_cast<asio::steady_timer::duration>(
      std::chrono::duration<double>(bounded(s)));
}

asio::awaitable<void> pause(asio::steady_timer& timer, double s) {
  timer.expires_after(seconds(s));
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

asio::awaitable<void> player_coro(MediaPlayer& player, Queue<Playlist*>& rebuild_events_queue,
                                  Queue<PlaylistItem>& periodic_items_queue,
                                  PlayerSettings settings) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  Playlist* playlist = nullptr;
  std::optional<std::string> current_item_path;

  for (;;) {
    if (playlist == nullptr) {
      current_item_path.reset();
      player.empty();
      playlist = co_await rebuild_events_queue.get();
    }

    std::optional<PlaylistItem> item = periodic_items_queue.get_nowait();
    if (!item) {
      item = playlist->get_next();
      if (!item) {
        playlist = nullptr;
        continue;
      }
    }

    const std::string path(item->path);
    if (!is_existing_file(path)) {
      logger().warn(fmt::format(
          "{} does not exist anymore, but normally this shouldn\u2019t happen. "
          "Stopping until next rebuild.",
          path));
      playlist = nullptr;
      continue;
    }

    double play_duration = static_cast<double>(item->source->item_play_duration.count());
    const bool is_new = !current_item_path || path != *current_item_path;
    if (is_new) {
      if (has_suffix_lowered(path, settings.playlist_extensions)) player.empty();
      player.add(path);
    }

    if (play_duration == 0) {
      co_await pause(timer, 0.25);
      const double length = length_of(player.status());
      play_duration = length <= 0 ? settings.image_play_duration.count() : length;
    }

    if (is_new) {
      logger().info(fmt::format("Playing {} for {} seconds.", path,
                                static_cast<int64_t>(std::min(play_duration, kLongestPlayTime))));
      current_item_path = path;
    }

    // The play time runs out or a rebuilt playlist arrives, whichever comes
    // first. The queue wait takes nothing, so a playlist that arrived is
    // taken here also when both finished together.
    timer.expires_after(seconds(play_duration));
    co_await (timer.async_wait(asio::use_awaitable) || rebuild_events_queue.wait());
    if (auto rebuilt = rebuild_events_queue.get_nowait()) {
      playlist = *rebuilt;
      current_item_path.reset();
      player.empty();
    }
  }
}

}  // namespace corvane
