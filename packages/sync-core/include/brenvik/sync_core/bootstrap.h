// The shop's download: a plan made from the `info` answer and stored in the sync meta ("bs_plan"),
// downloaded table by table through the paged `table` endpoint (the next page fetched by a task of its
// own while the current one is written, page_feed.h), each page written with its bookkeeping in one transaction
// so that a restart resumes after the last committed page; readiness rising tier by tier (core,
// catalog, full); progress and remaining time; and the later top-up of tables the first plan missed.
// Wire form: WIRE.md beside this package.
//
// Thread rule: the shop's actor only, except the page feed's thread (page_feed.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "brenvik/sync_core/clock.h"
#include "brenvik/sync_core/error.h"
#include "brenvik/sync_core/page_feed.h"
#include "brenvik/sync_core/table_page.h"

namespace brenvik::db {
class Pool;
}

namespace brenvik::sync {

struct SyncContext;
struct ActorState;

enum class Tier { Core = 0, Catalog = 1, History = 2 };  // download order

struct PlanTable {
  std::string name;
  Tier tier = Tier::Core;
  std::optional<std::uint64_t> rows;  // the backend's approximate row count
  bool operator==(const PlanTable&) const = default;
};

struct Plan {
  std::string lsn;  // the backend's position when the plan was made
  std::vector<PlanTable> tables;
  bool topup = false;
  bool operator==(const Plan&) const = default;
};

// {"lsn":...,"tables":[{"name":...,"tier":"core","rows":N|null},...],"topup":false}
std::string write_plan(const Plan& plan);
// None for any text that does not read as a plan.
std::optional<Plan> read_plan(std::string_view text);

// Checks a whole answer with the strict reader and finds its parts; throws SyncError (decode): text the
// reader refuses, an answer that is not an object, a row that is not an object, a null or non-text
// cursor, and the like. The body is moved into the page, not copied.
TablePage read_table_page(std::string body);

// The download in progress, kept by the actor between steps.
struct PlanProgress {
  std::string shop_id;
  Plan plan;
  std::size_t index = 0;  // the table being downloaded; == tables.size() when all are done
  std::string cursor;     // of that table's next page; "" for its first
  std::uint64_t rows_total = 0;
  std::uint64_t rows_in_table = 0;
  Clock::Instant run_started{};
  Clock::Instant table_started{};
  // The current table's later pages, fetched ahead; shared by copies of the progress, and dropped
  // (ending its thread) with the last of them.
  std::shared_ptr<PageFeed> prefetch;
};

// GET info, then the plan of the offered tables that exist locally (tiers from the configured table
// sets), stored with "bs_started_at" after every earlier "bs_" key is deleted. With `exclude`, a
// top-up plan of the tables not in it, or none when no table qualifies (nothing stored then). Once
// `stop` has fired nothing is stored: throws ActorStopped.
std::optional<Plan> run_bootstrap(SyncContext& context, const std::string& shop_id, const std::string& token,
                                  const std::set<std::string>* exclude, const StopReceiver& stop);
// The plan positioned at its first table without "bs_done:", with that table's stored cursor.
PlanProgress resume_plan(SyncContext& context, const std::string& shop_id, Plan plan);
// GET table?name=&limit=1000[&cursor=]; ended at once by `stop` (ActorStopped).
TablePage fetch_table_page(SyncContext& context, const std::string& shop_id, const std::string& token,
                           const std::string& table, const std::string& cursor, std::stop_token stop = {});
// Starts fetching the table's pages from `cursor` on ahead of the download (an earlier feed is dropped).
void spawn_page_download(PlanProgress& progress, std::shared_ptr<SyncContext> context, const std::string& token,
                         const std::string& table, const std::string& cursor);

// (percent 0..99, remaining seconds) over the tables of tier up to `limit` (none: every table).
std::pair<std::uint8_t, std::optional<std::uint64_t>> estimate_progress(const PlanProgress& progress,
                                                                        std::optional<Tier> limit, Clock::Instant now);
std::vector<std::string> tables_up_to_tier(const Plan& plan, Tier tier);
// "synced_tables" as a set; absent or unreadable is empty.
std::set<std::string> load_synced_tables(db::Pool& pool, const std::string& shop_id);

// The actor's steps (the bootstrap and top-up units of the work cycle).
void prepare_download(ActorState& state);
// One page, then the readiness and progress that follow; true while tables remain.
bool download_step(ActorState& state);
void complete_download(ActorState& state);
std::optional<PlanProgress> prepare_top_up(ActorState& state);

}  // namespace brenvik::sync
