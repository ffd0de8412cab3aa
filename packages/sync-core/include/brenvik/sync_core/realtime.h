// The realtime client: one background task per active shop that follows the backend's websocket,
// turns its frames into change events and catch-up requests for the actor, hands the raw frame texts
// to the pages (`on_realtime`), keeps the status's `live` flag, notices a silent connection, answers
// a probe with a ping and reconnects with a capped, jittered back-off.
//
// Wire form of the frames and the subscribe message: WIRE.md beside this package.
//
// Thread rule: the pure helpers may be called from any thread. The task runs on the runtime's task
// workers (one strand per task); it never touches the database and never holds a lock while it calls
// the sink, the hub or the inbox. Lifetime: the task owns what it is given and ends by itself when the
// stop signal fires or the inbox is found closed; nobody waits for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brenvik/sync_core/clock.h"
#include "brenvik/sync_core/event.h"
#include "brenvik/sync_core/inbox.h"
#include "brenvik/sync_core/signals.h"
#include "brenvik/sync_core/stop_signal.h"

namespace brenvik::rt {
class Runtime;
}

namespace brenvik::sync {

struct SyncContext;
class StatusHub;
class SyncEventSink;

// One server frame. Read from an object with any of "type", "lsn", "event" (others skipped; a repeated
// key, a missing "type", a value of the wrong type, JSON null for "lsn", or anything but white space
// after the value refuses it) or from an array of one to three values in that order.
struct ServerMsg {
  std::string type;
  std::string lsn;                  // "" when absent
  std::optional<SyncEvent> event;   // none when absent or null
};
// Throws EventReadError.
ServerMsg read_server_msg(std::string_view text);

// {"last_lsn":...,"shop_id":...,"tables":[],"type":"subscribe"}, compact.
std::string subscribe_message(std::string_view last_lsn, std::string_view shop_id);

// What one batch of frames asks of the actor, in the order it is carried out.
struct BatchEffects {
  std::vector<SyncEvent> events;  // for one Ingest, in frame order
  bool catch_up = false;          // one CatchUp
  bool ready = false;             // a "ready" frame: live, and the connection counts as a success
};
// Reads each text in order (a text that cannot be read is skipped) and moves `last_lsn` as the frames
// say: a "ready" frame with an lsn, an event's own lsn, or "" after "resync_required" or a REFRESH.
BatchEffects read_batch(const std::vector<std::string>& texts, std::string& last_lsn);

// The task's durations; tests shorten them.
struct RealtimeTiming {
  std::chrono::milliseconds connect_limit{15'000};  // name resolution to websocket handshake
  std::chrono::milliseconds watchdog{75'000};       // silence after which the connection is dropped
  std::chrono::milliseconds probe_deadline{10'000}; // silence allowed after a probe's ping
  std::chrono::milliseconds batch_window{25};       // a batch ends this long after its last message
  std::size_t batch_max = 200;
  std::chrono::milliseconds backoff_unit{1'000};    // back-off base for the first failure
  std::chrono::milliseconds backoff_cap{30'000};
  std::chrono::milliseconds backoff_floor{250};
  std::chrono::milliseconds token_wait{20'000};     // how long to wait for the pages to hand a token
};

// The wait before the next attempt: unit * 2^min(attempts, 5), capped, with a jitter of -20 % to
// +19.9 % taken from the wall clock ((now_ms % 400) - 200 thousandths), never below the floor.
std::chrono::milliseconds realtime_backoff(std::uint32_t attempts, std::uint64_t now_ms,
                                           const RealtimeTiming& timing = {});

// None (success) when a batch with a "ready" frame was dispatched on the connection, else
// "closed before ready".
std::optional<std::string> realtime_session_outcome(bool ready_seen);

// The realtime address with "?token=" and the token percent-encoded. Never log it.
std::string realtime_connect_address(std::string_view url, std::string_view token);

// Where a failed connection attempt ended. `http_status` is set only when the server answered the
// upgrade request with an HTTP response other than the switch of protocols.
struct ConnectFailure {
  std::string text;  // "HTTP 401", "connect timed out", or the websocket client's description
  std::optional<unsigned> http_status;
};
// Only an upgrade refused with HTTP 401 means that the token itself was refused.
bool failure_rejects_token(const ConnectFailure& failure);

// The actor's inbox as the realtime task uses it: posting never waits, and a post into a closed inbox
// is dropped.
class RealtimeInbox {
 public:
  virtual ~RealtimeInbox() = default;
  virtual void ingest(std::vector<SyncEvent> events) = 0;
  virtual void catch_up() = 0;
  virtual bool closed() const = 0;
};

// The actor's inbox as a RealtimeInbox: Ingest and CatchUp messages through this sender.
std::shared_ptr<RealtimeInbox> actor_realtime_inbox(InboxSender sender);

struct RealtimeOptions {
  RealtimeTiming timing;
  // Runs once when the task has ended (tests).
  std::function<void()> ended;
};

// Starts the task for `shop_id` on the runtime and returns its probe signal (the shop keeps it; a
// notification makes the task ping its connection, or reconnect at once while it waits to reconnect).
// `last_lsn` starts empty and is kept across the task's reconnections.
std::shared_ptr<ProbeSignal> spawn_realtime(rt::Runtime& runtime, std::shared_ptr<SyncContext> engine,
                                            std::string url, std::string shop_id, std::shared_ptr<StatusHub> hub,
                                            std::shared_ptr<SyncEventSink> sink,
                                            std::shared_ptr<RealtimeInbox> inbox, StopReceiver stop,
                                            RealtimeOptions options = {});

}  // namespace brenvik::sync
