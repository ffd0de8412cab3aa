// sync_set_auth, sync_activate, sync_deactivate, sync_status, sync_ingest, sync_catch_up,
// sync_resync, sync_kick, sync_resolve_conflict and sync_list_conflicts. Each reads its arguments
// first (an argument error answers before anything else), then finds the manager. Finding it may
// wait for a running sync_configure or user switch, so the bodies run on the blocking pool.
#include "sync_engine_commands.h"

#include <limits>

#include "brenvik/runtime/runtime.h"
#include "brenvik/sync_core/actor_msg.h"
#include "brenvik/sync_core/conflicts.h"
#include "brenvik/sync_core/error.h"
#include "brenvik/sync_core/event.h"
#include "brenvik/sync_core/manager.h"
#include "brenvik/sync_host/sync_commands.h"
#include "brenvik/sync_host/sync_host.h"

namespace brenvik::sync_host {
namespace {

using ipc::Json;
constexpr const char* kNotConfigured = "sync not configured";

// Runs `body(manager)` on the blocking pool and answers with its result. Without a manager the
// call is answered with `unconfigured` (an error text, or null for sync_deactivate).
template <class Body>
void with_manager(ipc::Invoke& inv, Body body, bool null_when_unconfigured = false) {
  // The task runs after the caller's `inv` may be gone, so it captures the host and the responder
  // by value.
  auto host = ipc::state<SyncHost>(inv, "host");
  auto respond = inv.respond;
  inv.app->runtime().spawn_blocking([host, respond, body = std::move(body), null_when_unconfigured]() mutable {
    try {
      // The shared pointer keeps the manager alive while the body runs, even if a user switch
      // empties the slot meanwhile. An exception from the body becomes a rejection with its text.
      auto manager = current_sync_manager(*host);
      if (!manager) {
        if (null_when_unconfigured) respond.resolve(nullptr);
        else respond.reject(Json(kNotConfigured));
        return;
      }
      body(*manager, respond);
    } catch (const std::exception& e) {
      respond.reject(Json(e.what()));
    }
  });
}

// Goes through text: the status writer's output is parsed back, so the page gets an object and not
// a string.
Json status_json(const sync::SyncStatus& status) { return Json::parse(sync::write_sync_status(status)); }

// A JSON integer: written without a fraction or an exponent.
bool is_json_integer(const Json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

void set_auth(ipc::Invoke inv) {
  std::optional<std::string> token;
  // An absent token and a null one are the same; any other type but a string is refused before the
  // manager is looked up.
  if (inv.args.contains("accessToken") && !inv.args["accessToken"].is_null()) {
    if (!inv.args["accessToken"].is_string())
      throw ipc::invalid_args(inv.command, "accessToken", "invalid type: expected a string");
    token = inv.args["accessToken"].get<std::string>();
  }
  std::uint64_t expiry = 0;
  if (inv.args.contains("expiresAt") && !inv.args["expiresAt"].is_null()) {
    const auto& v = inv.args["expiresAt"];
    // A parsed non-negative integer is stored as unsigned, while one built in code may be signed,
    // so both kinds are accepted. -1 and 3.0 are both refused, the latter because it is stored as
    // a float.
    if (v.is_number_unsigned()) expiry = v.get<std::uint64_t>();
    else if (v.is_number_integer() && v.get<std::int64_t>() >= 0) expiry = static_cast<std::uint64_t>(v.get<std::int64_t>());
    else throw ipc::invalid_args(inv.command, "expiresAt", "invalid value: expected a non-negative integer");
  }
  std::optional<sync::AccessToken> value;
  // An empty token counts as no token: `value` stays empty, and the expiry read above is dropped
  // with it. A token without an expiry carries 0.
  if (token && !token->empty()) value = sync::AccessToken{*token, expiry};
  with_manager(inv, [value](sync::SyncManager& m, ipc::Responder& r) {
    // The credentials sit in the manager's shared context, so the swap covers the whole manager
    // and no shop id is needed.
    sync::swap_credentials(*m.context()->credentials, value);
    r.resolve(nullptr);
  });
}

void activate(ipc::Invoke inv) {
  auto shop = ipc::arg<std::string>(inv, "shopId");
  with_manager(inv, [shop](sync::SyncManager& m, ipc::Responder& r) { r.resolve(status_json(sync::activate_shop(m, shop))); });
}

void deactivate(ipc::Invoke inv) {
  // The final `true` makes stopping an unconfigured host succeed with null, so the page can
  // deactivate without knowing whether sync was ever set up.
  with_manager(
      inv,
      [](sync::SyncManager& m, ipc::Responder& r) {
        sync::manager_stop(m);
        r.resolve(nullptr);
      },
      true);
}

void status(ipc::Invoke inv) {
  auto shop = ipc::arg<std::string>(inv, "shopId");
  with_manager(inv, [shop](sync::SyncManager& m, ipc::Responder& r) {
    auto s = sync::manager_status(m, shop);
    // A shop the manager has no status for is answered with null, not with an error.
    r.resolve(s ? status_json(*s) : Json(nullptr));
  });
}

void ingest(ipc::Invoke inv) {
  auto shop = ipc::arg<std::string>(inv, "shopId");
  auto raw = ipc::arg<Json>(inv, "events");
  std::vector<sync::SyncEvent> events;
  try {
    if (!raw.is_array()) throw sync::EventReadError("invalid type: expected a sequence");
    // Dumping and parsing again turns the ipc value into the nlohmann::json that the event reader
    // takes. One unreadable event refuses the whole batch, since nothing has been sent yet.
    events = sync::sync_events_from_json(nlohmann::json::parse(raw.dump()));
  } catch (const sync::EventReadError& e) {
    throw ipc::invalid_args(inv.command, "events", e.what());
  }
  with_manager(inv, [shop, events = std::move(events)](sync::SyncManager& m, ipc::Responder& r) mutable {
    // An empty batch sends no message but still needs a configured manager to get this far.
    if (!events.empty()) sync::manager_send_command(m, shop, sync::msg::Ingest{std::move(events)});
    r.resolve(nullptr);
  });
}

template <class Message>
void post(ipc::Invoke inv) {
  // Shared by the commands whose message has no content. The null answer means that the message
  // was handed over; it neither waits for the work nor tells whether the shop took it.
  auto shop = ipc::arg<std::string>(inv, "shopId");
  with_manager(inv, [shop](sync::SyncManager& m, ipc::Responder& r) {
    sync::manager_send_command(m, shop, Message{});
    // Only the catch-up instantiation also notifies the probe, and only after its message has been
    // sent.
    if constexpr (std::is_same_v<Message, sync::msg::CatchUp>) m.notify_probe(shop);
    r.resolve(nullptr);
  });
}

void resolve_conflict(ipc::Invoke inv) {
  auto shop = ipc::arg<std::string>(inv, "shopId");
  auto raw_id = ipc::arg<Json>(inv, "id");
  // The upper bound matters because a larger unsigned value would wrap to a negative id:
  // 9223372036854775807 passes, 9223372036854775808 is refused. Anything below the signed minimum
  // is parsed as a float and fails the integer test.
  if (!is_json_integer(raw_id) ||
      (raw_id.is_number_unsigned() && raw_id.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()))
    throw ipc::invalid_args(inv.command, "id", "invalid value: expected a 64-bit integer");
  const auto id = raw_id.get<std::int64_t>();
  const auto keep_mine = ipc::arg<bool>(inv, "keepMine");
  with_manager(inv, [shop, id, keep_mine](sync::SyncManager& m, ipc::Responder& r) {
    // The reply may come back (dropped) from inside the send itself, when the shop is not active;
    // an outcome that arrives before the send has returned is held until it is known which it was.
    struct Pending {
      // Shared by the reply callback and the code after the send, which may run on different
      // threads. `settled` turns true once the send has returned; `early` holds an outcome that
      // came before that.
      std::mutex mutex;
      bool settled = false;
      std::optional<sync::ResolveOutcome> early;
    };
    auto pending = std::make_shared<Pending>();
    // Turns an outcome into the page's answer. It is called outside the mutex, from either the
    // callback or the code after the send, but not from both for one outcome.
    auto deliver = [r](const sync::ResolveOutcome& outcome) {
      switch (outcome.kind) {
        case sync::ResolveOutcome::Kind::Resolved: r.resolve(nullptr); break;
        case sync::ResolveOutcome::Kind::Failed: r.reject(Json(outcome.error->what())); break;
        case sync::ResolveOutcome::Kind::Dropped:
          r.reject(Json(sync::SyncError::db("sync stopped before resolving").what()));
          break;
      }
    };
    sync::ReplySender reply([pending, deliver](sync::ResolveOutcome outcome) {
      {
        std::lock_guard lock(pending->mutex);
        if (!pending->settled) {
          pending->early = std::move(outcome);
          return;
        }
      }
      deliver(outcome);
    });
    // For an inactive shop "s7" the drop may arrive inside this call: it is stored in `early`,
    // `posted` is false, and the page reads that shop s7 is not syncing instead of the vaguer text
    // for a drop.
    const bool posted = sync::manager_send_command(m, shop, sync::msg::ResolveConflict{id, keep_mine, std::move(reply)});
    std::optional<sync::ResolveOutcome> early;
    {
      std::lock_guard lock(pending->mutex);
      // Setting the flag and taking `early` under one lock leaves no gap: an outcome is either
      // found here or delivered by the callback itself.
      pending->settled = true;
      early = std::move(pending->early);
    }
    // Must come before the look at `early`, or an inactive shop would be answered twice.
    if (!posted) return r.reject(Json(sync::SyncError::db("shop " + shop + " is not syncing").what()));
    if (early) deliver(*early);
  });
}

void list_conflicts(ipc::Invoke inv) {
  auto shop = ipc::arg<std::string>(inv, "shopId");
  with_manager(inv, [shop](sync::SyncManager& m, ipc::Responder& r) {
    // Reads from the database pool of the manager's context without messaging the shop, so the
    // shop need not be active, but sync must be configured.
    r.resolve(Json::parse(sync::list_conflicts(*m.context()->pool, shop).dump()));
  });
}

}  // namespace

void register_sync_engine_commands(ipc::CommandTable& table) {
  table.add_async("sync_set_auth", set_auth);
  table.add_async("sync_activate", activate);
  table.add_async("sync_deactivate", deactivate);
  table.add_async("sync_status", status);
  table.add_async("sync_ingest", ingest);
  table.add_async("sync_catch_up", post<sync::msg::CatchUp>);
  table.add_async("sync_resync", post<sync::msg::Resync>);
  table.add_async("sync_kick", post<sync::msg::Kick>);
  table.add_async("sync_resolve_conflict", resolve_conflict);
  table.add_async("sync_list_conflicts", list_conflicts);
}

}  // namespace brenvik::sync_host
