/*
 * Downloads a shop's tables page by page and can pick up again after a restart. run_bootstrap
 * makes a plan sorted by tier, resume_plan finds the place in it, download_step stores one page
 * per call and complete_download records the end. The first two are reached through
 * prepare_download for a whole shop or prepare_top_up for tables not yet synced. Progress lives in
 * meta keys beginning with bs_, which are written together with the rows they describe and removed
 * at the end.
 */
#include "brenvik/sync_core/bootstrap.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "brenvik/logging/log.h"
#include "brenvik/sync_core/actor.h"
#include "brenvik/sync_core/api.h"
#include "brenvik/sync_core/apply.h"
#include "brenvik/sync_core/meta.h"
#include "pool_run.h"
#include "sqlite_stmt.h"
#include "stored_json.h"

namespace brenvik::sync {
namespace {

constexpr std::string_view kTarget = "brenvik_sync_core::bootstrap";
constexpr std::uint64_t kPlanFreshMs = 1'036'800'000;  // 12 days

std::string_view tier_text(Tier t) {
  switch (t) {
    case Tier::Core: return "core";
    case Tier::Catalog: return "catalog";
    case Tier::History: return "history";
  }
  return "history";
}

std::optional<Tier> tier_from(std::string_view text) {
  if (text == "core") return Tier::Core;
  if (text == "catalog") return Tier::Catalog;
  if (text == "history") return Tier::History;
  return std::nullopt;
}

std::string who(const std::string& shop_id) { return "sync[" + shop_id + "]: "; }

// Returns 0 for missing, malformed or overflowing text, which prepare_download takes as no start
// time. A leading plus is removed first because from_chars does not accept one: "+15" gives 15,
// "15x" gives 0.
std::uint64_t parse_millis(const std::optional<std::string>& text) {
  if (!text) return 0;
  std::string_view v = *text;
  if (v.starts_with('+')) v.remove_prefix(1);
  std::uint64_t out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return 0;
  return out;
}

std::string set_json(const std::set<std::string>& names) {
  return nlohmann::json(std::vector<std::string>(names.begin(), names.end())).dump();
}

// Tables are sorted by tier, so the tier of the current table tells which tiers are already
// complete. The cast depends on the numeric values of Tier and Readiness lining up; reordering
// either enum changes what gets reported.
Readiness readiness_of_target(const PlanProgress& p) {
  if (p.index >= p.plan.tables.size()) return Readiness::Full;
  return static_cast<Readiness>(static_cast<int>(p.plan.tables[p.index].tier));
}

std::string_view readiness_text(Readiness r) {
  switch (r) {
    case Readiness::Core: return "core";
    case Readiness::Catalog: return "catalog";
    case Readiness::Full: return "full";
    default: return "";
  }
}

}  // namespace

// An unknown row count is written as null, which read_plan turns back into an empty optional, so
// it stays distinct from a count of 0.
std::string write_plan(const Plan& plan) {
  nlohmann::ordered_json j;
  j["lsn"] = plan.lsn;
  j["tables"] = nlohmann::ordered_json::array();
  for (const auto& t : plan.tables) {
    nlohmann::ordered_json e;
    e["name"] = t.name;
    e["tier"] = tier_text(t.tier);
    e["rows"] = t.rows ? nlohmann::ordered_json(*t.rows) : nlohmann::ordered_json(nullptr);
    j["tables"].push_back(std::move(e));
  }
  j["topup"] = plan.topup;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One bad entry rejects the whole plan, since a plan short of a table would finish without
// downloading it. prepare_download and prepare_top_up then ask for a new plan.
std::optional<Plan> read_plan(std::string_view text) {
  auto read = detail::read_stored_json(text);
  if (!read || !read->is_object()) return std::nullopt;
  const nlohmann::json& j = *read;
  Plan plan;
  auto lsn = j.find("lsn");
  auto tables = j.find("tables");
  if (lsn == j.end() || !lsn->is_string() || tables == j.end() || !tables->is_array()) return std::nullopt;
  plan.lsn = lsn->get<std::string>();
  for (const auto& t : *tables) {
    if (!t.is_object()) return std::nullopt;
    auto name = t.find("name");
    auto tier = t.find("tier");
    if (name == t.end() || !name->is_string() || tier == t.end() || !tier->is_string()) return std::nullopt;
    auto parsed = tier_from(tier->get<std::string>());
    if (!parsed) return std::nullopt;
    PlanTable pt{name->get<std::string>(), *parsed, std::nullopt};
    if (auto rows = t.find("rows"); rows != t.end() && !rows->is_null()) {
      // Counts must be non-negative whole numbers: 12 is accepted, while -1 or 2.5 rejects the
      // plan.
      if (!rows->is_number_unsigned()) return std::nullopt;
      pt.rows = rows->get<std::uint64_t>();
    }
    plan.tables.push_back(std::move(pt));
  }
  if (auto topup = j.find("topup"); topup != j.end()) {
    if (!topup->is_boolean()) return std::nullopt;
    plan.topup = topup->get<bool>();
  }
  return plan;
}

// A null exclude means a full download; otherwise it names tables to leave out and the plan is a
// top-up. An empty result is returned for a top-up with nothing to fetch, never for a full
// download.
std::optional<Plan> run_bootstrap(SyncContext& context, const std::string& shop_id, const std::string& token,
                                  const std::set<std::string>* exclude, const StopReceiver& stop) {
  auto info = api_send(*context.http, context.api_base, shop_id, {"info", {}, token, std::nullopt}, stop.token());
  if (!info.is_object() || !info.contains("current_lsn") || !info["current_lsn"].is_string() ||
      !info.contains("tables") || !info["tables"].is_array())
    throw SyncError::decode("invalid type: expected struct InfoResponse");
  Plan plan;
  plan.lsn = info["current_lsn"].get<std::string>();
  plan.topup = exclude != nullptr;
  for (const auto& meta : info["tables"]) {
    if (!meta.is_object() || !meta.contains("name") || !meta["name"].is_string())
      throw SyncError::decode("invalid type: expected struct TableMeta");
    std::string name = meta["name"];
    std::optional<std::uint64_t> rows;
    if (auto it = meta.find("row_count"); it != meta.end() && !it->is_null()) {
      if (!it->is_number_unsigned()) throw SyncError::decode("invalid type: `row_count`, expected u64");
      rows = it->get<std::uint64_t>();
    }
    if (exclude && exclude->contains(name)) continue;
    // Tables the local database lacks, or that discover_columns refuses, are left out of the plan.
    auto cols = with_connection(*context.pool, [&](sqlite3* db) { return discover_columns(db, context.columns, name); });
    if (!cols) continue;
    Tier tier = context.core_tables.contains(name) ? Tier::Core
                : context.catalog_tables.contains(name) ? Tier::Catalog
                                                        : Tier::History;
    plan.tables.push_back({std::move(name), tier, rows});
  }
  if (!exclude) {
    // Without a core table there would be no early point at which the shop becomes usable, so
    // every table is raised to Core and the whole download counts as the first stage. Top-ups skip
    // this.
    bool any_core = std::any_of(plan.tables.begin(), plan.tables.end(), [](const PlanTable& t) { return t.tier == Tier::Core; });
    if (!any_core) {
      log::warn(kTarget, "sync: no core tables configured \u2014 whole shop blocks first sync");
      for (auto& t : plan.tables) t.tier = Tier::Core;
    }
  } else if (plan.tables.empty()) {
    return std::nullopt;
  }
  // Readiness and progress both count on tiers being in ascending order. The stable sort keeps the
  // server's order within a tier.
  std::stable_sort(plan.tables.begin(), plan.tables.end(),
                   [](const PlanTable& a, const PlanTable& b) { return a.tier < b.tier; });
  std::uint64_t rows = 0;
  std::string names;
  for (const auto& t : plan.tables) {
    rows += t.rows.value_or(0);
    names += (names.empty() ? "" : ", ") + t.name;
  }
  log::info(kTarget, who(shop_id) + (plan.topup ? "top-up" : "download") + " plan \u2014 " +
                         std::to_string(plan.tables.size()) + " tables, ~" + std::to_string(rows) + " rows: " + names);
  with_connection(*context.pool, [&](sqlite3* db) {
    // Old bs_ keys go in the same transaction that stores the new plan. A leftover bs_done key
    // would make resume_plan skip a table the new plan still has to fetch.
    detail::Transaction tx(db);
    meta_delete_prefix(db, shop_id, "bs_");
    meta_set(db, shop_id, "bs_plan", write_plan(plan));
    meta_set(db, shop_id, "bs_started_at", std::to_string(context.clock->now_ms()));
    run_unless_stopped(stop, [&] { tx.commit(); });
  });
  return plan;
}

// Skips the finished tables at the front of the plan and takes up the saved cursor of the next
// one; an empty cursor means its first page. Row counts of an earlier run are not stored, so speed
// is measured from this start.
PlanProgress resume_plan(SyncContext& context, const std::string& shop_id, Plan plan) {
  PlanProgress p;
  p.shop_id = shop_id;
  p.plan = std::move(plan);
  p.run_started = p.table_started = context.clock->now();
  with_connection(*context.pool, [&](sqlite3* db) {
    while (p.index < p.plan.tables.size() && meta_get(db, shop_id, "bs_done:" + p.plan.tables[p.index].name)) ++p.index;
    if (p.index < p.plan.tables.size())
      p.cursor = meta_get(db, shop_id, "bs_cursor:" + p.plan.tables[p.index].name).value_or("");
  });
  return p;
}

TablePage fetch_table_page(SyncContext& context, const std::string& shop_id, const std::string& token,
                           const std::string& table, const std::string& cursor, std::stop_token stop) {
  ApiRequest request{"table", {{"name", table}, {"limit", "1000"}}, token, std::nullopt};
  if (!cursor.empty()) request.query.emplace_back("cursor", cursor);
  return read_table_page(api_send_text(*context.http, context.api_base, shop_id, request, std::move(stop)));
}

// The feed's callback owns what it uses: a shared context and copies of the shop, token and table.
// It can therefore outlive the caller's arguments, and it keeps the token it was started with.
void spawn_page_download(PlanProgress& progress, std::shared_ptr<SyncContext> context, const std::string& token,
                         const std::string& table, const std::string& cursor) {
  progress.prefetch = std::make_shared<PageFeed>(
      table, cursor,
      [context = std::move(context), shop = progress.shop_id, token, table](const std::string& at, std::stop_token stop) {
        return fetch_table_page(*context, shop, token, table, at, stop);
      });
}

// Returns a percentage and the seconds left, weighing tables by row count; limit restricts the
// count to tiers up to it. An unknown or zero count weighs 1, so the table still matters. Take
// tables of 1000 (done), 500 (current, 250 rows in) and unknown: total 1501, done 1250, so 83
// percent.
std::pair<std::uint8_t, std::optional<std::uint64_t>> estimate_progress(const PlanProgress& p, std::optional<Tier> limit,
                                                                        Clock::Instant now) {
  auto in_scope = [&](const PlanTable& t) { return !limit || t.tier <= *limit; };
  auto weight = [](const PlanTable& t) -> std::uint64_t { return t.rows && *t.rows != 0 ? *t.rows : 1; };
  std::uint64_t total = 0, done = 0;
  for (std::size_t i = 0; i < p.plan.tables.size(); ++i) {
    const auto& t = p.plan.tables[i];
    if (!in_scope(t)) continue;
    total += weight(t);
    if (i < p.index) done += weight(t);
  }
  if (total == 0) return {100, std::nullopt};
  if (p.index < p.plan.tables.size()) {
    const auto& t = p.plan.tables[p.index];
    // The current table is held to one row short of its estimate, because the server may send more
    // rows than it announced. Zero is handled apart, as 0 - 1 would wrap round to a huge number.
    if (in_scope(t) && t.rows) done += *t.rows == 0 ? 0 : std::min(p.rows_in_table, *t.rows - 1);
  }
  // Held at 99 even when all tables in scope are done; 100 comes back only when none is in scope.
  auto percent = static_cast<std::uint8_t>(std::min<std::uint64_t>(done * 100 / total, 99));
  std::optional<std::uint64_t> remaining;
  double elapsed = std::chrono::duration<double>(now - p.run_started).count();
  // No estimate is given in the first second or before any row has arrived. With 1250 rows in 10
  // seconds the rate is 125 per second, so 251 rows left come out as 2 seconds.
  if (p.rows_total != 0 && elapsed > 1.0) {
    double rate = static_cast<double>(p.rows_total) / elapsed;
    double left = static_cast<double>(total > done ? total - done : 0) / rate;
    // Converting a double of 2^64 or more to an unsigned 64-bit integer is undefined, so such
    // values become the maximum.
    remaining = left >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(left);
  }
  return {percent, remaining};
}

std::vector<std::string> tables_up_to_tier(const Plan& plan, Tier tier) {
  std::vector<std::string> out;
  for (const auto& t : plan.tables)
    if (t.tier <= tier) out.push_back(t.name);
  return out;
}

// Missing or unreadable text gives an empty set, and a single non-string entry discards the rest
// too. For prepare_top_up an empty set excludes nothing, so tables are fetched again instead of
// being missed.
std::set<std::string> load_synced_tables(db::Pool& pool, const std::string& shop_id) {
  auto text = with_connection(pool, [&](sqlite3* db) { return meta_get(db, shop_id, "synced_tables"); });
  std::set<std::string> out;
  if (!text) return out;
  auto j = detail::read_stored_json(*text);
  if (!j || !j->is_array()) return out;
  for (const auto& v : *j) {
    if (!v.is_string()) return {};
    out.insert(v.get<std::string>());
  }
  return out;
}

namespace {

// The page at the progress's cursor: from the feed when it holds that page, else fetched now (and a
// feed started for the pages after it). A table the backend no longer offers (404) reads as empty.
TablePage next_page(ActorState& s, PlanProgress& p, const std::string& table) {
  std::optional<FetchedPage> got;
  if (p.prefetch && p.prefetch->table() == table) got = p.prefetch->take(s.stop);
  // The cursor in progress decides which page is wanted. A prefetched page from any other position
  // would leave a gap or repeat rows.
  if (!got || got->cursor != p.cursor) {
    // A feed for other pages (a failed page made the actor fetch again) is dropped with its pages.
    got.reset();
    p.prefetch.reset();
  }
  try {
    if (got) {
      // The feed is dropped before its error is thrown, so a retry fetches directly from the same
      // cursor. Thrown inside the try, a 404 met by the feed is treated like one from the direct
      // fetch.
      if (got->error) {
        p.prefetch.reset();
        throw *got->error;
      }
      return std::move(*got->page);
    }
    TablePage page = fetch_table_page(*s.context, s.shop_id, s.last_token, table, p.cursor, s.stop.token());
    // The next pages download while this one is written (not for a page that came after the stop).
    if (page.continues() && !s.stop.stopped()) spawn_page_download(p, s.context, s.last_token, table, page.next_cursor);
    return page;
  } catch (const SyncError& e) {
    if (e.kind() != SyncError::Kind::Http || e.status() != 404) throw;
    log::warn(kTarget, who(s.shop_id) + table + " no longer offered (404), skipping");
    // download_step counts on a default page not continuing: it writes no rows and marks the table
    // done, so the plan moves on.
    return TablePage{};
  }
}

}  // namespace

// Resumes the stored plan if it is readable and fresh, otherwise makes a new one. Must run before
// download_step, which reads s.plan without checking it.
void prepare_download(ActorState& s) {
  auto& ctx = *s.context;
  auto [started_text, stored_text] = with_connection(*ctx.pool, [&](sqlite3* db) {
    return std::make_pair(meta_get(db, s.shop_id, "bs_started_at"), meta_get(db, s.shop_id, "bs_plan"));
  });
  std::uint64_t started = parse_millis(started_text);
  std::optional<Plan> stored = stored_text ? read_plan(*stored_text) : std::nullopt;
  std::uint64_t now = ctx.clock->now_ms();
  // If the clock was set back to before the start, the age counts as 0 and the plan as fresh; a
  // plain subtraction would wrap and make it look ancient.
  bool fresh = started != 0 && (now > started ? now - started : 0) < kPlanFreshMs;
  if (fresh && stored) {
    log::info(kTarget, who(s.shop_id) + "resuming download plan (" + std::to_string(stored->tables.size()) + " tables)");
    s.plan = resume_plan(ctx, s.shop_id, std::move(*stored));
  } else {
    auto plan = run_bootstrap(ctx, s.shop_id, s.last_token, nullptr, s.stop);
    // Can be dereferenced because run_bootstrap returns an empty result only when given an exclude
    // set.
    s.plan = resume_plan(ctx, s.shop_id, std::move(*plan));
  }
  s.hub->update_status(change::download_started(ctx.clock->now_ms()));
}

// Handles at most one page, then raises readiness and reports progress; returns true while tables
// remain. With the plan already at its end it still does the second half, so a plan without tables
// reaches Full on the first call.
bool download_step(ActorState& s) {
  auto& ctx = *s.context;
  PlanProgress& p = *s.plan;
  const std::size_t count = p.plan.tables.size();
  if (p.index < count) {
    const PlanTable& t = p.plan.tables[p.index];
    auto cols = cached_columns(ctx.columns, t.name);
    if (!cols) cols = with_connection(*ctx.pool, [&](sqlite3* db) { return discover_columns(db, ctx.columns, t.name); });
    TablePage page;
    // A table no longer present locally is not requested; its empty page marks it done.
    if (cols) page = next_page(s, p, t.name);
    const bool continues = page.continues();
    // Rows and cursor are committed together. A cursor saved ahead of its rows would lose them
    // after a crash; this way an interrupted page is simply fetched again.
    with_statements(*ctx.pool, [&](sqlite3* db, db::StatementCache& statements) {
      detail::Transaction tx(db);
      if (cols && page.rows_length != 0) apply_rows_text(db, t.name, page.rows(), *cols, &statements);
      if (continues) {
        meta_set(db, s.shop_id, "bs_cursor:" + t.name, page.next_cursor);
      } else {
        meta_set(db, s.shop_id, "bs_done:" + t.name, "1");
        meta_delete(db, s.shop_id, "bs_cursor:" + t.name);
      }
      // A page whose answer arrived after the stop is not kept, nor its cursor.
      run_unless_stopped(s.stop, [&] { tx.commit(); });
    });
    const auto n = static_cast<std::uint64_t>(page.row_count);
    // Progress in memory moves after the database work, so an exception above leaves the index and
    // cursor on the same page for the next try.
    p.rows_total += n;
    p.rows_in_table += n;
    if (!continues) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ctx.clock->now() - p.table_started).count();
      log::info(kTarget, who(s.shop_id) + "\u2713 " + t.name + " \u2014 " + std::to_string(p.rows_in_table) + " rows" +
                             (t.rows ? " of ~" + std::to_string(*t.rows) : std::string()) + " in " +
                             std::to_string(ms) + "ms (" + std::to_string(p.index + 1) + "/" + std::to_string(count) + ")");
      std::string name = t.name;
      ++p.index;
      p.cursor.clear();
      p.rows_in_table = 0;
      p.table_started = ctx.clock->now();
      // The feed belongs to the finished table and is of no use to the next.
      p.prefetch.reset();
      s.hub->mark_tables_changed({name});
    } else {
      log::debug(kTarget, who(s.shop_id) + t.name + " page \u2014 " + std::to_string(n) + " rows (" +
                              std::to_string(p.rows_in_table) + " so far)");
      p.cursor = page.next_cursor;
    }
  }
  Readiness target = readiness_of_target(p);
  // Readiness is only ever raised here, so a top-up for a shop that is already Full does not lower
  // it. The value is stored before the copy in memory changes; if storing throws, the next step
  // tries again.
  if (s.readiness < target) {
    with_connection(*ctx.pool, [&](sqlite3* db) {
      run_unless_stopped(s.stop, [&] { meta_set(db, s.shop_id, "readiness", readiness_text(target)); });
    });
    s.readiness = target;
    std::vector<std::string> tables;
    // The list takes in the lower tiers as well, so reaching Catalog announces the core tables a
    // second time.
    if (target == Readiness::Core) tables = tables_up_to_tier(p.plan, Tier::Core);
    else if (target == Readiness::Catalog) tables = tables_up_to_tier(p.plan, Tier::Catalog);
    else tables = tables_up_to_tier(p.plan, Tier::History);
    s.hub->mark_tables_changed_always(tables);
  }
  // Until the core tables are in, progress covers them alone; afterwards it covers the whole plan,
  // so the figure can fall. With 100 core rows and 900 others it drops from near 99 to 10 percent.
  auto [percent, remaining] = estimate_progress(
      p, s.readiness == Readiness::None ? std::optional<Tier>(Tier::Core) : std::nullopt, ctx.clock->now());
  std::optional<std::string> table;
  if (p.index < count) table = p.plan.tables[p.index].name;
  s.hub->update_status(change::download_progress(s.readiness, percent, remaining, table));
  return p.index < count;
}

// Call once download_step has returned false. A top-up adds its tables to the synced set and
// leaves the LSN and readiness keys alone; a full download replaces the set.
void complete_download(ActorState& s) {
  auto& ctx = *s.context;
  const PlanProgress& p = *s.plan;
  std::set<std::string> synced = p.plan.topup ? load_synced_tables(*ctx.pool, s.shop_id) : std::set<std::string>{};
  for (const auto& t : p.plan.tables) synced.insert(t.name);
  with_connection(*ctx.pool, [&](sqlite3* db) {
    detail::Transaction tx(db);
    if (!p.plan.topup) {
      meta_set(db, s.shop_id, "bootstrap_done", "1");
      meta_set(db, s.shop_id, "bootstrap_lsn", p.plan.lsn);
      // Takes the LSN that the info call gave before the first page was requested, not one read at
      // the end.
      meta_set(db, s.shop_id, "last_lsn", p.plan.lsn);
      meta_set(db, s.shop_id, "readiness", "full");
      meta_delete(db, s.shop_id, "resyncing");
    }
    meta_set(db, s.shop_id, "synced_tables", set_json(synced));
    // Clearing the plan in the same transaction as the completion marks means a restart finds
    // either a plan to resume or a finished download, not something in between.
    meta_delete_prefix(db, s.shop_id, "bs_");
    run_unless_stopped(s.stop, [&] { tx.commit(); });
  });
  double secs = std::chrono::duration<double>(ctx.clock->now() - p.run_started).count();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", secs);
  log::info(kTarget, who(s.shop_id) + (p.plan.topup ? "top-up" : "download") + " complete \u2014 " +
                         std::to_string(p.rows_total) + " rows in " + buf + "s");
}

// Returns the progress without placing it in s.plan, which download_step and complete_download
// work on; an empty result means there is nothing to fetch. A stored plan is resumed only if it is
// a top-up, and its age is not considered.
std::optional<PlanProgress> prepare_top_up(ActorState& s) {
  auto& ctx = *s.context;
  auto stored_text = with_connection(*ctx.pool, [&](sqlite3* db) { return meta_get(db, s.shop_id, "bs_plan"); });
  if (auto stored = stored_text ? read_plan(*stored_text) : std::nullopt; stored && stored->topup) {
    log::info(kTarget, who(s.shop_id) + "resuming top-up (" + std::to_string(stored->tables.size()) + " tables)");
    return resume_plan(ctx, s.shop_id, std::move(*stored));
  }
  auto synced = load_synced_tables(*ctx.pool, s.shop_id);
  auto plan = run_bootstrap(ctx, s.shop_id, s.last_token, &synced, s.stop);
  if (!plan) return std::nullopt;
  return resume_plan(ctx, s.shop_id, std::move(*plan));
}

}  // namespace brenvik::sync
