/*
 * Turns realtime socket frames into work for a shop's actor, and supplies the connection's
 * address, subscribe message and retry delay. read_batch parses each frame, moves the last_lsn
 * cursor and collects events, or asks for a catch-up when events alone are not enough. ActorInbox
 * then passes both kinds of work on as actor messages.
 */
#include "brenvik/sync_core/realtime.h"

#include <algorithm>

#include "brenvik/logging/log.h"
#include "brenvik/sync_core/api.h"
#include "strict_json.h"

namespace brenvik::sync {
namespace {

constexpr std::string_view kServerMsg = "struct ServerMsg";
constexpr std::string_view kTarget = "brenvik_sync_core::realtime";

std::string read_string(strict::Reader& r) {
  auto v = r.value();
  if (!v.is_string()) r.fail(strict::invalid_type(v, "a string"));
  return v.get<std::string>();
}

std::optional<SyncEvent> read_optional_event(strict::Reader& r) {
  // In JSON only null starts with n, so one character settles it.
  if (r.peek() == 'n') {
    r.skip();
    return std::nullopt;
  }
  return strict::read_event(r);
}

ServerMsg read_frame(std::string_view text) {
  strict::Reader r(text);
  ServerMsg msg;
  char c = r.peek();
  if (c == '{') {
    // Tracks type, lsn and event so that a repeated field is an error; unknown fields are skipped.
    // Only type is required.
    bool seen[3] = {};
    r.members([&](const std::string& key) {
      int i = key == "type" ? 0 : key == "lsn" ? 1 : key == "event" ? 2 : 3;
      if (i == 3) {
        r.skip();
        return;
      }
      if (seen[i]) r.fail("duplicate field `" + key + "`");
      seen[i] = true;
      if (i == 0) msg.type = read_string(r);
      else if (i == 1) msg.lsn = read_string(r);
      else msg.event = read_optional_event(r);
    });
    if (!seen[0]) r.fail("missing field `type`");
  } else if (c == '[') {
    // The array form is read by position: type, lsn, event. One or two elements leave the rest at
    // their defaults, and a fourth is an error.
    std::size_t n = r.elements([&](std::size_t i) {
      if (i == 0) msg.type = read_string(r);
      else if (i == 1) msg.lsn = read_string(r);
      else if (i == 2) msg.event = read_optional_event(r);
      else r.fail("invalid length " + std::to_string(i + 1) + ", expected fewer elements in array");
    });
    if (n == 0) r.fail("invalid length 0, expected " + std::string(kServerMsg) + " with 3 elements");
  } else {
    auto v = r.value();
    r.fail(strict::invalid_type(v, kServerMsg));
  }
  // Text after the first JSON value makes the frame invalid.
  strict::expect_end(r);
  return msg;
}

}  // namespace

ServerMsg read_server_msg(std::string_view text) {
  return strict::guarded([&] { return read_frame(text); });
}

std::string subscribe_message(std::string_view last_lsn, std::string_view shop_id) {
  nlohmann::json msg = nlohmann::json::object();
  msg["last_lsn"] = std::string(last_lsn);
  msg["shop_id"] = std::string(shop_id);
  msg["tables"] = nlohmann::json::array();
  msg["type"] = "subscribe";
  return msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// last_lsn is both input and output: it carries the cursor from one batch to the next, and empty
// means there is no position to resume from.
BatchEffects read_batch(const std::vector<std::string>& texts, std::string& last_lsn) {
  BatchEffects out;
  for (const auto& text : texts) {
    ServerMsg msg;
    try {
      msg = read_server_msg(text);
    } catch (const EventReadError& e) {
      // One bad frame costs only itself: the ones after it still apply.
      log::warn(kTarget, std::string("skipped a realtime frame: ") + e.what());
      continue;
    }
    if (msg.type == "ready") {
      // A ready frame without an lsn leaves the earlier cursor in place.
      if (!msg.lsn.empty()) last_lsn = msg.lsn;
      out.ready = true;
    } else if (msg.type == "event") {
      if (!msg.event) continue;
      if (msg.event->event == "REFRESH") {
        // REFRESH is not passed on as an event. It drops the cursor and asks for a catch-up,
        // though a later event in the same batch can set the cursor again.
        last_lsn.clear();
        out.catch_up = true;
        continue;
      }
      if (!msg.event->lsn.empty()) last_lsn = msg.event->lsn;
      out.events.push_back(std::move(*msg.event));
    } else if (msg.type == "resync_required") {
      last_lsn.clear();
      out.catch_up = true;
    }
  }
  // Changes may have been missed before the connection was ready, so ready brings a catch-up too.
  if (out.ready) out.catch_up = true;
  return out;
}

std::chrono::milliseconds realtime_backoff(std::uint32_t attempts, std::uint64_t now_ms, const RealtimeTiming& timing) {
  // The delay doubles with each attempt up to 32 units. With a unit of 1000 ms, 3 attempts give
  // 8000 ms before the cap.
  std::int64_t base = timing.backoff_unit.count() << std::min<std::uint32_t>(attempts, 5);
  base = std::min<std::int64_t>(base, timing.backoff_cap.count());
  // The clock serves as the source of jitter, from -200 to 199 thousandths. For a base of 8000, a
  // remainder of 0 gives 8000 - 1600 = 6400 ms.
  std::int64_t j = static_cast<std::int64_t>(now_ms % 400) - 200;
  std::int64_t delay = base + base * j / 1000;
  // The floor applies after the jitter but the cap before it, so a delay can exceed the cap by
  // just under a fifth.
  return std::chrono::milliseconds(std::max<std::int64_t>(delay, timing.backoff_floor.count()));
}

// nullopt means the session got as far as ready; otherwise the text is the reason it counts as
// failed.
std::optional<std::string> realtime_session_outcome(bool ready_seen) {
  if (ready_seen) return std::nullopt;
  return std::string("closed before ready");
}

std::string realtime_connect_address(std::string_view url, std::string_view token) {
  // Encoded so that characters such as & or # in the token cannot end the query value early.
  return std::string(url) + "?token=" + percent_encode_segment(token);
}

bool failure_rejects_token(const ConnectFailure& failure) { return failure.http_status == 401u; }

namespace {
// Adapts the actor's inbox to the interface the realtime task uses. The results of the sends are
// not looked at; closed is how the task learns that the actor is gone.
class ActorInbox final : public RealtimeInbox {
 public:
  explicit ActorInbox(InboxSender sender) : sender_(std::move(sender)) {}
  void ingest(std::vector<SyncEvent> events) override { sender_.send(msg::Ingest{std::move(events)}); }
  void catch_up() override { sender_.send(msg::CatchUp{}); }
  bool closed() const override { return sender_.closed(); }

 private:
  InboxSender sender_;
};
}  // namespace

std::shared_ptr<RealtimeInbox> actor_realtime_inbox(InboxSender sender) {
  return std::make_shared<ActorInbox>(std::move(sender));
}

}  // namespace brenvik::sync
