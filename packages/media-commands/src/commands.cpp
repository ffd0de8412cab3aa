/*
 * Registers the pages' media commands, turning JSON arguments into calls on the media store and
 * results back into JSON. Commands other than resolve_media go through add_media_command, which
 * fetches the store and runs the body on the blocking pool. resolve_media tries the index on the
 * calling thread first and queues only what the index cannot answer. Malformed arguments leave the
 * helpers as exceptions that name the command and the argument.
 */
#include "brenvik/media_commands/commands.h"

#include <string>
#include <utility>

#include "brenvik/ipc/invoke.h"
#include "brenvik/media_core/integrity.h"
#include "brenvik/media_core/maintenance.h"
#include "brenvik/media_core/resolve.h"
#include "brenvik/media_core/store.h"
#include "brenvik/media_core/usage.h"
#include "brenvik/runtime/runtime.h"

namespace brenvik::media {
namespace {

using ipc::Invoke;
using StorePtr = std::shared_ptr<MediaStore>;

// Wraps a body that takes the call and the store and gives the JSON answer. The store is fetched
// before the job is queued, so a disabled cache is reported without using the pool and before the
// arguments are read. The job owns its own reference, which keeps the store alive until the body
// is done.
template <class F>
void add_media_command(ipc::CommandTable& table, const char* name, F body) {
  table.add_async(name, [body](Invoke inv) {
    StorePtr store = ipc::state<MediaStore>(inv, "state");
    // Taken first because the capture list below moves inv, and inv.app with it.
    rt::Runtime& runtime = inv.app->runtime();
    // Resolution and the cache commands stat files and run statements: keep them off the task workers.
    runtime.spawn_blocking([body, store = std::move(store), inv = std::move(inv)]() mutable {
      ipc::answer_with(inv, [&](Invoke& call) { return body(call, store); });
    });
  });
}

MediaRequest request_arg(const Invoke& inv, const char* key) {
  auto value = ipc::arg<ipc::Json>(inv, key);
  try {
    return read_media_request(value);
  } catch (const JsonReadError& e) {
    throw ipc::invalid_args(inv.command, key, e.what());
  }
}

std::vector<MediaRequest> requests_arg(const Invoke& inv, const char* key) {
  auto value = ipc::arg<ipc::Json>(inv, key);
  // Checked explicitly because iterating a JSON object would walk its values as if they were a
  // list.
  if (!value.is_array())
    throw ipc::invalid_args(inv.command, key, std::string("expected a sequence, found ") + value.type_name());
  std::vector<MediaRequest> out;
  for (const auto& item : value) {
    try {
      out.push_back(read_media_request(item));
    } catch (const JsonReadError& e) {
      // One malformed item rejects the whole call. The list is read in full before the caller
      // resolves anything, so no download has started by then.
      throw ipc::invalid_args(inv.command, key, e.what());
    }
  }
  return out;
}

ipc::Json null() { return ipc::Json(nullptr); }

// A hit from the index (one metadata read, no statement) is answered on the thread the page's call
// arrived on: the round trip through a task and the blocking pool costs more than the hit itself.
// Everything else goes on to the blocking pool.
void resolve_media(Invoke inv) {
  StorePtr store;
  MediaRequest req;
  // No answer_with surrounds this part, so failures are answered here. Each path out of the block
  // answers once and returns, and only a call the index could not answer goes on.
  try {
    store = ipc::state<MediaStore>(inv, "state");
    req = request_arg(inv, "req");
    if (auto hit = resolve_from_index(*store, req)) return inv.respond.resolve(to_json(*hit));
  } catch (const ipc::CommandError& e) {
    return inv.respond.reject(e.value);
  } catch (const std::exception& e) {
    return inv.respond.reject(ipc::Json(e.what()));
  }
  rt::Runtime& runtime = inv.app->runtime();
  runtime.spawn_blocking([store = std::move(store), req = std::move(req), inv = std::move(inv)]() mutable {
    ipc::answer_with(inv, [&](Invoke&) { return to_json(resolve_past_index(store, req)); });
  });
}

}  // namespace

void register_media_commands(ipc::CommandTable& table) {
  // Inline keeps the handler on the thread the call arrived on, as the index hit needs; the
  // handler may still answer later from the pool.
  table.add_async("resolve_media", resolve_media, ipc::Runs::Inline);
  add_media_command(table, "resolve_media_many", [](Invoke& inv, const StorePtr& store) {
    // Starts as an array so that an empty request list answers [] and not null.
    ipc::Json out = ipc::Json::array();
    for (const auto& r : resolve_many(store, requests_arg(inv, "requests"))) out.push_back(to_json(r));
    return out;
  });
  add_media_command(table, "preload_media", [](Invoke& inv, const StorePtr& store) {
    // The results are dropped; downloads started here report through the event sink.
    resolve_many(store, requests_arg(inv, "requests"));
    return null();
  });
  add_media_command(table, "get_cache_usage",
                    [](Invoke&, const StorePtr& store) { return to_json(read_cache_usage(store->db())); });
  add_media_command(table, "get_cache_health",
                    [](Invoke&, const StorePtr& store) { return to_json(get_cache_health(*store)); });
  add_media_command(table, "get_cache_limits",
                    [](Invoke&, const StorePtr& store) { return to_json(store->limits()); });
  add_media_command(table, "update_cache_limits", [](Invoke& inv, const StorePtr& store) {
    auto value = ipc::arg<ipc::Json>(inv, "limits");
    CacheLimits limits;
    try {
      limits = read_cache_limits(value);
    } catch (const JsonReadError& e) {
      throw ipc::invalid_args(inv.command, "limits", e.what());
    }
    // A limit below the minimum is raised to it, but zero or a negative count of bytes is no size at
    // all: refused, not stored as the minimum with a success.
    for (auto [name, bytes] : {std::pair{"imageLimitBytes", limits.image_limit_bytes},
                               std::pair{"videoLimitBytes", limits.video_limit_bytes}})
      if (bytes <= 0)
        throw ipc::invalid_args(
            inv.command, "limits",
            std::string(name) + " must be more than 0 bytes, found " + std::to_string(bytes));
    // Reached only with both counts above zero; if both are bad, the error names the image limit,
    // which is checked first. A count of 1 passes and is raised to the minimum, 52428800 for
    // images and 104857600 for videos.
    update_cache_limits(*store, limits);
    return null();
  });
  add_media_command(table, "clear_image_cache", [](Invoke&, const StorePtr& store) {
    clear_media_by_type(*store, std::string("image"));
    return null();
  });
  add_media_command(table, "clear_video_cache", [](Invoke&, const StorePtr& store) {
    clear_media_by_type(*store, std::string("video"));
    return null();
  });
  add_media_command(table, "clear_cache", [](Invoke&, const StorePtr& store) {
    clear_media_by_type(*store, std::nullopt);
    return null();
  });
  add_media_command(table, "cleanup_cache", [](Invoke&, const StorePtr& store) {
    run_cleanup(*store);
    return null();
  });
  add_media_command(table, "verify_cache_integrity",
                    [](Invoke&, const StorePtr& store) { return to_json(verify_cache_integrity(*store)); });
}

}  // namespace brenvik::media
