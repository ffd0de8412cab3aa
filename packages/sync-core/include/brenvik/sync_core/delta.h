// The change feed: the `delta` endpoint read page by page from the shop's stored position ("last_lsn"),
// each page applied in one transaction together with the position it allows, so the stored position
// never runs ahead of the applied rows and never moves back. Wire form: WIRE.md beside this package.
//
// Thread rule: the shop's actor only (requests and database work block).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "brenvik/sync_core/event.h"
#include "brenvik/sync_core/stop_signal.h"

namespace brenvik::sync {

struct SyncContext;
class StatusHub;

// One answer of the `delta` endpoint; every key may be missing.
struct DeltaPage {
  std::vector<SyncEvent> events;
  std::int64_t next_after_id = 0;
  bool has_more = false;
};
// Throws SyncError (decode) for a value of the wrong type (null "next_after_id" included) or a
// refused event.
DeltaPage read_delta_page(const nlohmann::json& answer);

// The catch-up in progress, kept between work cycles.
struct DeltaDrain {
  std::string shop_id;
  std::string lsn;            // applied and stored up to here
  std::int64_t after_id = 0;  // page cursor: 0 for the first page
  std::uint64_t applied = 0;  // events of this catch-up that changed a row
  bool refresh = false;       // a REFRESH event was seen
};

// The position that may be stored after a page: on the last page its last event's LSN; otherwise the
// latest LSN below the page's last one (events sharing the last LSN come again after a restart), or
// `current` when there is none. An empty page gives `current`.
std::string storable_lsn(std::string_view current, const std::vector<std::string>& lsns, bool last_page);

// Fetches the drain's next page with `token`, applies it and moves the stored position forward
// (only forward). Gives true when it was the last page. Throws SyncError; on a failure nothing is
// stored and the drain's cursor is unchanged, so the same page is fetched again. Once `stop` has fired
// the page is not committed: throws ActorStopped.
bool catch_up_page(DeltaDrain& drain, SyncContext& context, StatusHub& hub, const std::string& token,
                   const StopReceiver& stop);

}  // namespace brenvik::sync
