// The realtime task and its websocket (Beast, with TLS through OpenSSL). This is the package's one
// Beast file: it is slow to compile, so the frame rules, the batch reading and the back-off live in
// realtime.cpp.
#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <variant>

#include "brenvik/logging/log.h"
#include "brenvik/runtime/asio.h"
#include "brenvik/sync_core/credentials.h"
#include "brenvik/sync_core/manager.h"
#include "brenvik/sync_core/realtime.h"
#include "brenvik/sync_core/status_hub.h"

namespace brenvik::sync {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kTarget = "brenvik_sync_core::realtime";
// Operations awaited with this token return their error code in a tuple instead of throwing, so
// failures are handled below as ordinary values.
constexpr auto nothrow = asio::as_tuple(asio::use_awaitable);

struct WsAddress {
  bool tls = false;
  std::string host;       // for name resolution and certificate checks (no brackets)
  std::string port;
  std::string authority;  // the Host header
  std::string target;     // path and query
};

std::optional<WsAddress> parse_ws_address(std::string_view url) {
  WsAddress a;
  if (url.starts_with("wss://")) {
    a.tls = true;
    url.remove_prefix(6);
  } else if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else {
    return std::nullopt;
  }
  auto end = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, end);
  std::string_view rest = end == std::string_view::npos ? std::string_view() : url.substr(end);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host = authority, port;
  if (authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  // An authority ending in a bare colon, such as "host:", lands here too and gets the scheme's
  // default.
  if (port.empty()) port = a.tls ? "443" : "80";
  if (port.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  a.host = host;
  a.port = port;
  a.authority = authority;
  a.target = rest.empty() || rest.front() != '/' ? "/" + std::string(rest) : std::string(rest);
  return a;
}

// One open websocket, plain or over TLS; everything runs on the task's strand.
class Conn {
 public:
  virtual ~Conn() = default;
  virtual asio::awaitable<beast::error_code> send_text(std::string text) = 0;
  virtual asio::awaitable<beast::error_code> send_ping() = 0;
  virtual asio::awaitable<void> send_close() = 0;
  // One message into `buffer`: the error, and whether it was text.
  virtual asio::awaitable<std::tuple<beast::error_code, bool>> read(beast::flat_buffer& buffer) = 0;
  // Runs for every ping, pong and close frame that a read meets.
  virtual void on_control(std::function<void()> fn) = 0;
  // Closes the socket; pending operations end with an error.
  virtual void shut() = 0;
};

template <class Next>
class WsConn final : public Conn {
 public:
  template <class... Args>
  explicit WsConn(Args&&... args) : ws(std::forward<Args>(args)...) {}

  // The text is taken by value so that the coroutine frame owns the bytes while the write, which
  // only refers to them, is running.
  asio::awaitable<beast::error_code> send_text(std::string text) override {
    ws.text(true);
    auto [ec, n] = co_await ws.async_write(asio::buffer(text), nothrow);
    co_return ec;
  }
  asio::awaitable<beast::error_code> send_ping() override {
    auto [ec] = co_await ws.async_ping({}, nothrow);
    co_return ec;
  }
  asio::awaitable<void> send_close() override {
    auto [ec] = co_await ws.async_close(websocket::close_reason{}, nothrow);
    (void)ec;
  }
  asio::awaitable<std::tuple<beast::error_code, bool>> read(beast::flat_buffer& buffer) override {
    // Beast appends one whole message to the buffer, so the caller must consume the previous one
    // first.
    auto [ec, n] = co_await ws.async_read(buffer, nothrow);
    co_return std::tuple<beast::error_code, bool>{ec, ws.got_text()};
  }
  void on_control(std::function<void()> fn) override {
    ws.control_callback([fn = std::move(fn)](websocket::frame_type, beast::string_view) { fn(); });
  }
  void shut() override {
    // The error is dropped, because shut may be called again on a socket that the time limit has
    // already closed.
    beast::error_code ec;
    beast::get_lowest_layer(ws).close(ec);
  }

  websocket::stream<Next> ws;
};

using Connected = std::variant<std::shared_ptr<Conn>, ConnectFailure>;

// Everything after name resolution, on a connection already made.
template <class C>
asio::awaitable<std::optional<ConnectFailure>> open_websocket(C& c, const WsAddress& address,
                                                              const tcp::resolver::results_type& endpoints,
                                                              std::chrono::milliseconds limit) {
  auto [ec, ep] = co_await asio::async_connect(beast::get_lowest_layer(c.ws), endpoints, nothrow);
  if (ec) co_return ConnectFailure{ec.message(), std::nullopt};
  // Only the TLS variant has a layer between websocket and socket; for a plain socket these calls
  // would not compile, hence the compile-time test.
  if constexpr (!std::is_same_v<C, WsConn<tcp::socket>>) {
    auto& tls = c.ws.next_layer();
    // This must come before the TLS handshake, whose first message carries the name.
    if (!SSL_set_tlsext_host_name(tls.native_handle(), address.host.c_str()))
      co_return ConnectFailure{"cannot set the TLS server name", std::nullopt};
    tls.set_verify_mode(asio::ssl::verify_peer);
    tls.set_verify_callback(asio::ssl::host_name_verification(address.host));
    auto [hec] = co_await tls.async_handshake(asio::ssl::stream_base::client, nothrow);
    if (hec) co_return ConnectFailure{hec.message(), std::nullopt};
  }
  websocket::stream_base::timeout timeouts;
  timeouts.handshake_timeout = limit;  // also bounds the closing handshake
  // With Beast's idle limit and pings off, silence is judged only by the watchdog deadline in
  // Task::attempt.
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  c.ws.set_option(timeouts);
  // The handshake carries nothing of ours but the address.
  c.ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& req) { req.erase(beast::http::field::user_agent); }));
  websocket::response_type response;
  auto [wec] = co_await c.ws.async_handshake(response, address.authority, address.target, nothrow);
  // A declined upgrade is the one failure that carries an HTTP status: a 401 answer gives the text
  // "HTTP 401" and the status 401, which Task::loop uses to judge the token.
  if (wec == websocket::error::upgrade_declined) {
    unsigned status = response.result_int();
    co_return ConnectFailure{"HTTP " + std::to_string(status), status};
  }
  if (wec) co_return ConnectFailure{wec.message(), std::nullopt};
  co_return std::nullopt;
}

// Opens the websocket within `limit` (resolution, TCP, TLS and the handshake together).
asio::awaitable<Connected> connect_realtime(const std::string& address_text, std::chrono::milliseconds limit,
                                            asio::ssl::context* tls) {
  auto ex = co_await asio::this_coro::executor;
  auto address = parse_ws_address(address_text);
  if (!address) co_return ConnectFailure{"invalid websocket address", std::nullopt};
  if (address->tls && !tls) co_return ConnectFailure{"TLS is not available", std::nullopt};

  // Shared with the timer's handler, which may still be queued after this coroutine has returned.
  // `abort` refers to locals of the coroutine, so `finish` must clear it before they go.
  struct Guard {
    bool done = false;
    bool timed_out = false;
    std::function<void()> abort;
  };
  auto guard = std::make_shared<Guard>();
  tcp::resolver resolver(ex);
  std::shared_ptr<Conn> conn;
  guard->abort = [&resolver, &conn] {
    resolver.cancel();
    if (conn) conn->shut();
  };
  // One timer covers the whole connect, so time spent on resolution is taken from the later steps.
  // It runs on the same strand as the coroutine, so the guard's flags need no lock.
  asio::steady_timer timer(ex, limit);
  timer.async_wait([guard](const boost::system::error_code& ec) {
    // Cancelling cannot recall a wait that has already expired. Its handler then runs without an
    // error, and `done` keeps it from calling the cleared `abort`.
    if (ec || guard->done) return;
    guard->timed_out = true;
    guard->abort();
  });
  // Each co_return below goes through here. A timeout wins over any result, even a finished
  // handshake, because `abort` may already have closed the socket.
  auto finish = [&](Connected result) -> Connected {
    guard->done = true;
    guard->abort = nullptr;
    timer.cancel();
    if (guard->timed_out) {
      if (conn) conn->shut();
      return ConnectFailure{"connect timed out", std::nullopt};
    }
    return result;
  };

  auto [rec, endpoints] = co_await resolver.async_resolve(address->host, address->port, nothrow);
  // The timer may fire after resolution has finished but before this line resumes; going on would
  // open a socket that no timer watches any more.
  if (rec || guard->timed_out) co_return finish(ConnectFailure{rec.message(), std::nullopt});
  std::optional<ConnectFailure> failure;
  if (address->tls) {
    auto c = std::make_shared<WsConn<asio::ssl::stream<tcp::socket>>>(ex, *tls);
    // Set before the first wait on the connection, so that `abort` can reach its socket.
    conn = c;
    failure = co_await open_websocket(*c, *address, endpoints, limit);
  } else {
    auto c = std::make_shared<WsConn<tcp::socket>>(ex);
    conn = c;
    failure = co_await open_websocket(*c, *address, endpoints, limit);
  }
  if (failure) {
    conn->shut();
    co_return finish(std::move(*failure));
  }
  co_return finish(conn);
}

// Keeps one shop's subscription going: fetch a token, connect, subscribe, read until the
// connection ends or falls silent, back off, repeat. Once started, its mutable state is touched
// only on the strand `ex_`, so it has no locks. In a session `read_loop` queues frames into
// `items_` and `attempt` takes them out, woken through the timer `wake_`. Callbacks and the reader
// hold weak pointers; the `run` coroutine is what keeps the task alive.
class Task : public std::enable_shared_from_this<Task> {
 public:
  Task(asio::any_io_executor ex, std::shared_ptr<SyncContext> engine, std::string url, std::string shop_id,
       std::shared_ptr<StatusHub> hub, std::shared_ptr<SyncEventSink> sink, std::shared_ptr<RealtimeInbox> inbox,
       StopReceiver stop, std::shared_ptr<ProbeSignal> probe, RealtimeOptions options)
      : ex_(ex),
        wake_(ex),
        engine_(std::move(engine)),
        url_(std::move(url)),
        shop_id_(std::move(shop_id)),
        hub_(std::move(hub)),
        sink_(std::move(sink)),
        inbox_(std::move(inbox)),
        stop_(std::move(stop)),
        probe_(std::move(probe)),
        options_(std::move(options)) {}

  // Needs a task already owned by a shared_ptr. The wakers are set before the coroutine is
  // spawned, because `run` removes them when it ends.
  void start() {
    std::weak_ptr<Task> weak = shared_from_this();
    auto poke = [weak] {
      if (auto self = weak.lock()) self->poke();
    };
    probe_->set_waker(poke);
    // If a stop was already requested, the callback runs at once inside this constructor; that
    // does no harm, as it only posts.
    stop_waker_ = std::make_unique<std::stop_callback<std::function<void()>>>(stop_.token(), std::function<void()>(poke));
    asio::co_spawn(ex_, [self = shared_from_this()]() { return self->run(); }, asio::detached);
  }

 private:
  // Other stands for control frames and binary messages, which only show that the peer is alive;
  // End is a failed read.
  enum class ItemKind { Text, Other, End };
  struct Item {
    ItemKind kind;
    std::string text;
  };
  // Three outcomes: `stopped` ends the task, a failure lets the attempt count grow, and neither of
  // them resets the count.
  struct AttemptEnd {
    bool stopped = false;
    std::optional<ConnectFailure> failure;
  };

  const RealtimeTiming& timing() const { return options_.timing; }

  // Wakes whatever wait the task is in, so that it looks at its signals again.
  void poke() {
    // Signals may come from other threads, and an Asio timer must not be used from two threads at
    // once, so the cancel is posted to the strand.
    asio::post(ex_, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->wake_.cancel();
    });
  }

  // Returns at the deadline or on a cancel without telling which, so callers check their
  // conditions again in a loop. Cancels run on the strand, so none can slip in between a caller's
  // check and the start of its wait.
  asio::awaitable<void> wait_until(SteadyClock::time_point deadline) {
    wake_.expires_at(deadline);
    auto [ec] = co_await wake_.async_wait(nothrow);
    (void)ec;
  }

  void push(std::uint64_t generation, Item item) {
    // A connection that has been given up may still deliver a frame; it must not reach the queue
    // of the next session.
    if (generation != generation_) return;
    items_.push_back(std::move(item));
    wake_.cancel();
  }

  asio::awaitable<void> run() {
    try {
      co_await loop();
    } catch (const std::exception& e) {
      log::warn(kTarget, "sync[" + shop_id_ + "]: realtime task failed: " + e.what());
    }
    // Retires a reader that is still running, so its later frames are ignored. `ended` comes last,
    // once the wakers are gone and the offline status is published.
    ++generation_;
    probe_->set_waker({});
    stop_waker_.reset();
    hub_->publish_realtime_status(false);
    if (options_.ended) options_.ended();
  }

  // The inbox is asked only between rounds; the waiting loops look at `stop_` alone.
  bool should_end() const { return inbox_->closed() || stop_.stopped(); }

  // `attempts` counts the rounds since the last good session or probe and feeds the back-off:
  // three failed rounds in a row wait with 0, 1 and 2. A round without a usable token makes no
  // connection but counts as well.
  asio::awaitable<void> loop() {
    std::uint32_t attempts = 0;
    for (;;) {
      if (should_end()) co_return;
      auto token = co_await fetch_token();
      if (!token) co_return;  // stopped while waiting
      if (*token) {
        AttemptEnd end = co_await attempt(**token);
        if (end.stopped) co_return;
        if (!end.failure) {
          attempts = 0;
        } else {
          if (failure_rejects_token(*end.failure)) invalidate_token(*engine_->credentials, **token);
          log::info(kTarget, "sync[" + shop_id_ + "]: realtime connect failed: " + end.failure->text);
        }
      }
      hub_->publish_realtime_status(false);
      if (should_end()) co_return;
      auto wait = realtime_backoff(attempts, engine_->clock->now_ms(), timing());
      // Stays at the maximum instead of wrapping to 0, which would start the back-off over.
      if (attempts != UINT32_MAX) ++attempts;
      // Fixed once before the loop, so a wake without a stop or probe does not lengthen the wait.
      auto deadline = SteadyClock::now() + wait;
      for (;;) {
        if (stop_.stopped()) co_return;
        // A probe cuts the back-off short and starts the count afresh.
        if (probe_->take()) {
          attempts = 0;
          break;
        }
        if (SteadyClock::now() >= deadline) break;
        co_await wait_until(deadline);
      }
    }
  }

  // The token for one attempt: none when the stop signal fired first; an empty token when there is
  // no usable one.
  asio::awaitable<std::optional<std::optional<std::string>>> fetch_token() {
    token_.reset();
    std::weak_ptr<Task> weak = shared_from_this();
    auto ex = ex_;
    // The callback holds only a weak pointer and the executor, so it can be called from another
    // thread, before refresh_token returns, or after the task has gone. Posting makes sure that
    // `token_` is set on the strand.
    refresh_token(
        engine_->credentials, sink_, engine_->clock,
        [weak, ex](std::optional<std::string> token) {
          asio::post(ex, [weak, token = std::move(token)]() mutable {
            if (auto self = weak.lock()) {
              // Fills the outer optional even when the token itself is empty; that is what ends
              // the wait below.
              self->token_.emplace(std::move(token));
              self->wake_.cancel();
            }
          });
        },
        timing().token_wait);
    while (!token_) {
      if (stop_.stopped()) co_return std::nullopt;
      // There is no deadline here: `token_wait` went to refresh_token, and the wait ends through
      // its callback or a stop.
      co_await wait_until(SteadyClock::time_point::max());
    }
    auto token = std::move(*token_);
    token_.reset();
    co_return std::optional<std::optional<std::string>>(std::move(token));
  }

  // Runs one session: connect, subscribe, start the reader, then serve the queue until a stop, a
  // read error, a failed ping or silence. A failure to send the subscription is reported like a
  // failed connect.
  asio::awaitable<AttemptEnd> attempt(const std::string& token) {
    std::unique_ptr<asio::ssl::context> tls;
    if (url_.starts_with("wss://")) {
      tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
      tls->set_default_verify_paths();
      tls->set_verify_mode(asio::ssl::verify_peer);
    }
    Connected connected =
        co_await connect_realtime(realtime_connect_address(url_, token), timing().connect_limit, tls.get());
    if (auto* failure = std::get_if<ConnectFailure>(&connected)) co_return AttemptEnd{false, std::move(*failure)};
    auto conn = std::get<std::shared_ptr<Conn>>(std::move(connected));

    // `last_lsn_` belongs to the task and not to the session, so a reconnect passes on the value
    // kept from before.
    if (auto ec = co_await conn->send_text(subscribe_message(last_lsn_, shop_id_))) {
      conn->shut();
      co_return AttemptEnd{false, ConnectFailure{ec.message(), std::nullopt}};
    }
    bool ready_seen = false;
    auto deadline = SteadyClock::now() + timing().watchdog;
    // The new number and the emptied queue separate this session from the last one; both must be
    // in place before the reader starts.
    const std::uint64_t generation = ++generation_;
    items_.clear();
    std::weak_ptr<Task> weak = shared_from_this();
    // Set before the reader starts, so that no control frame is missed. The connection owns this
    // callback, which is why it holds the task weakly.
    conn->on_control([weak, generation] {
      if (auto self = weak.lock()) self->push(generation, {ItemKind::Other, {}});
    });
    asio::co_spawn(ex_, read_loop(conn, generation, weak), asio::detached);

    // The order matters: a stop first, then queued frames, then a probe, then the deadline. A
    // frame already received thus counts as a sign of life before silence is judged.
    for (;;) {
      if (stop_.stopped()) {
        // The close frame goes out on its own; its answer is not awaited.
        asio::co_spawn(
            ex_,
            [conn]() -> asio::awaitable<void> {
              // The handshake timeout bounds this wait, and the captured `conn` keeps the
              // connection alive after `attempt` has returned.
              co_await conn->send_close();
              conn->shut();
            },
            asio::detached);
        co_return AttemptEnd{true, std::nullopt};
      }
      if (!items_.empty()) {
        Item item = std::move(items_.front());
        items_.pop_front();
        // A frame of any kind grants a full watchdog period again, which also lifts the shorter
        // deadline set by a probe.
        deadline = SteadyClock::now() + timing().watchdog;
        if (item.kind == ItemKind::End) break;
        if (item.kind == ItemKind::Text) {
          bool closed = co_await collect_batch(std::move(item.text), ready_seen);
          // collect_batch has already taken End out of the queue, so without this check the loop
          // would wait for the watchdog.
          if (closed) break;
        }
        continue;
      }
      if (probe_->take()) {
        if (co_await conn->send_ping()) break;
        // A probe can only shorten the deadline: with a `probe_deadline` of 10 s, 40 s left become
        // 10 s, while 5 s left stay 5 s.
        deadline = std::min(deadline, SteadyClock::now() + timing().probe_deadline);
        continue;
      }
      if (SteadyClock::now() >= deadline) {
        log::info(kTarget, "sync[" + shop_id_ + "]: realtime silent too long, reconnecting");
        break;
      }
      co_await wait_until(deadline);
    }
    // Raised before the shut, so that the read error it causes is not queued as an End.
    ++generation_;
    conn->shut();
    if (auto error = realtime_session_outcome(ready_seen)) co_return AttemptEnd{false, ConnectFailure{*error, std::nullopt}};
    co_return AttemptEnd{};
  }

  // Owns the connection but not the task, since a read can stay pending for long. The strong
  // pointer taken after a read is gone before the next one starts.
  static asio::awaitable<void> read_loop(std::shared_ptr<Conn> conn, std::uint64_t generation, std::weak_ptr<Task> weak) {
    beast::flat_buffer buffer;
    for (;;) {
      auto [ec, text] = co_await conn->read(buffer);
      auto self = weak.lock();
      if (!self || self->generation_ != generation) co_return;
      if (ec) {
        self->push(generation, {ItemKind::End, {}});
        co_return;
      }
      self->push(generation, {text ? ItemKind::Text : ItemKind::Other, text ? beast::buffers_to_string(buffer.data()) : std::string()});
      // Reads append, so without this the next text would begin with the old one.
      buffer.consume(buffer.size());
    }
  }

  // Gathers frames until `batch_max` texts or a quiet `batch_window`; gives whether the connection
  // ended meanwhile. Neither signal is watched here: a batch lasts only as long as frames keep coming.
  asio::awaitable<bool> collect_batch(std::string first, bool& ready_seen) {
    std::vector<std::string> batch;
    batch.push_back(std::move(first));
    bool closed = false;
    while (batch.size() < timing().batch_max) {
      // Only texts count towards `batch_max`, but any frame restarts the window. With a limit of
      // 3, the frames text, ping, text, text make one full batch.
      auto window_end = SteadyClock::now() + timing().batch_window;
      while (items_.empty() && SteadyClock::now() < window_end) co_await wait_until(window_end);
      if (items_.empty()) break;
      Item item = std::move(items_.front());
      items_.pop_front();
      if (item.kind == ItemKind::Text) {
        batch.push_back(std::move(item.text));
      } else if (item.kind == ItemKind::End) {
        closed = true;
        break;
      }
    }
    // Done even when the connection has ended, so texts received before the end are not lost.
    dispatch(batch, ready_seen);
    co_return closed;
  }

  // Works out what the batch means, then passes it on in a fixed order: events to the inbox, the
  // catch-up request, the online status, and last the raw texts. The sink gets each batch, even
  // one that yields no events.
  void dispatch(const std::vector<std::string>& batch, bool& ready_seen) {
    BatchEffects effects = read_batch(batch, last_lsn_);
    if (!effects.events.empty()) inbox_->ingest(std::move(effects.events));
    if (effects.catch_up) inbox_->catch_up();
    if (effects.ready) hub_->publish_realtime_status(true);
    sink_->on_realtime(shop_id_, batch);
    if (effects.ready) ready_seen = true;
  }

  asio::any_io_executor ex_;
  asio::steady_timer wake_;
  const std::shared_ptr<SyncContext> engine_;
  const std::string url_;
  const std::string shop_id_;
  const std::shared_ptr<StatusHub> hub_;
  const std::shared_ptr<SyncEventSink> sink_;
  const std::shared_ptr<RealtimeInbox> inbox_;
  const StopReceiver stop_;
  const std::shared_ptr<ProbeSignal> probe_;
  const RealtimeOptions options_;
  // A stop_callback registers itself on construction and cannot be moved, so it is held by
  // pointer: made in `start` and destroyed at the end of `run`.
  std::unique_ptr<std::stop_callback<std::function<void()>>> stop_waker_;

  std::string last_lsn_;
  // The outer optional says that an answer has come, the inner one whether it holds a token.
  std::optional<std::optional<std::string>> token_;
  // Raised at the start and end of a session; readers and frames that carry another number are
  // ignored.
  std::uint64_t generation_ = 0;
  std::deque<Item> items_;
};

}  // namespace

// The strand keeps the task's handlers from running at the same time, however many threads serve
// the io_context. The caller gets only the probe signal, as the task is owned by its own
// coroutine.
std::shared_ptr<ProbeSignal> spawn_realtime(rt::Runtime& runtime, std::shared_ptr<SyncContext> engine,
                                            std::string url, std::string shop_id, std::shared_ptr<StatusHub> hub,
                                            std::shared_ptr<SyncEventSink> sink,
                                            std::shared_ptr<RealtimeInbox> inbox, StopReceiver stop,
                                            RealtimeOptions options) {
  auto probe = std::make_shared<ProbeSignal>();
  auto strand = asio::make_strand(rt::io_context(runtime));
  auto task = std::make_shared<Task>(asio::any_io_executor(strand), std::move(engine), std::move(url),
                                     std::move(shop_id), std::move(hub), std::move(sink), std::move(inbox),
                                     std::move(stop), probe, std::move(options));
  task->start();
  return probe;
}

}  // namespace brenvik::sync
