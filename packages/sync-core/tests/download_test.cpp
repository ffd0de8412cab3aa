// The change feed and the shop download: the pure rules, then the units against the backend double.
#include <gtest/gtest.h>

#include <fstream>

#include "brenvik/db/pool.h"
#include "brenvik/sync_core/actor.h"
#include "brenvik/sync_core/bootstrap.h"
#include "brenvik/sync_core/delta.h"
#include "brenvik/sync_core/http.h"
#include "brenvik/sync_core/schema.h"
#include "devserver.h"
#include "recording_sink.h"
#include "test_db.h"

namespace brenvik::sync {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The position stored after a page has to be one from which a restart loses no event. More events
// of a page's last LSN may follow on the next page, so that LSN can be stored only when the page
// is the last.
TEST(ChangeFeed, StorablePosition) {
  struct Case {
    std::vector<std::string> lsns;
    bool last;
    std::string expected;
  };
  // The 0/5 passed in is the position so far, and it comes back when the page offers nothing
  // better. For 0/10, 0/20, 0/20 with more to come the answer is 0/10; on the last page it is
  // 0/20. In the final row 0/FFFFFFFF, the entry next to 2/0, is expected and not the greater 1/0.
  const Case cases[] = {
      {{}, false, "0/5"},
      {{}, true, "0/5"},
      {{"0/10", "0/20", "0/20"}, false, "0/10"},
      {{"0/10", "0/20", "0/20"}, true, "0/20"},
      {{"0/20", "0/20"}, false, "0/5"},
      {{"junk", "0/20", "0/30"}, false, "0/20"},
      {{"0/30", "junk"}, false, "0/5"},  // nothing orders below a text that is no LSN
      {{"1/0", "0/FFFFFFFF", "2/0"}, false, "0/FFFFFFFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(storable_lsn("0/5", c.lsns, c.last), c.expected) << c.expected;
}

// Absent fields read as an empty page with nothing after it, but a field that is present with the
// wrong type is refused: a null or fractional cursor, a number for the flag, an event with only a
// table, or an array for the page.
TEST(ChangeFeed, PageReading) {
  auto page = read_delta_page(json::object());
  EXPECT_TRUE(page.events.empty());
  EXPECT_FALSE(page.has_more);
  EXPECT_EQ(page.next_after_id, 0);
  for (const char* bad : {R"({"next_after_id":null})", R"({"next_after_id":1.5})", R"({"has_more":1})",
                          R"({"events":[{"table":"t"}]})", R"([])"})
    EXPECT_THROW(read_delta_page(json::parse(bad)), SyncError) << bad;
}

// A page is checked whole before any row of it is written: its rows' place and count, the cursor and
// the flag, and each fault as a decode failure, text the reader refuses first wherever it lies.
TEST(DownloadPage, ReadingFindsTheRowsAndRefusesBadPagesWhole) {
  // rows() must give the array's text exactly as sent, inner spaces included. The nested array and
  // objects in `v` must not add to the count of 2, and the unknown key `x` is passed over.
  auto page = read_table_page(R"( {"next_cursor":"c2", "rows" : [ {"id":"a"}, {"id":"b","v":[1,{"x":{}}]} ] ,"has_more":true,"x":[]} )");
  EXPECT_EQ(page.rows(), R"([ {"id":"a"}, {"id":"b","v":[1,{"x":{}}]} ])");
  EXPECT_EQ(page.row_count, 2u);
  EXPECT_TRUE(page.continues());
  page = read_table_page(R"({"rows":[],"has_more":false})");
  EXPECT_EQ(std::make_tuple(std::string(page.rows()), page.row_count, page.continues()), std::make_tuple("[]", 0u, false));
  // A missing `rows` has length 0, which tells it apart from an empty array, whose text "[]" has
  // length 2.
  EXPECT_EQ(read_table_page("{}").rows_length, 0u);

  struct Case {
    std::string body;
    std::string error;
  };
  // Text faults win over type faults: the body with rows [1] also holds a bad row, yet the
  // duplicate `k` is reported. Columns count from 1 and point at the closing quote of the repeated
  // key, here character 26. For text that ends early the column is the length of the text, 20 for
  // the unclosed object and 0 for the empty body.
  const Case cases[] = {
      {"[]", "decode: invalid type: expected struct TablePage"},
      {R"({"rows":{}})", "decode: invalid type: `rows`, expected a sequence"},
      {R"({"rows":[{"id":"a"},1]})", "decode: invalid type: a row, expected a map"},
      {R"({"rows":[],"next_cursor":null})", "decode: invalid type: `next_cursor`, expected a string"},
      {R"({"has_more":"yes","rows":[]})", "decode: invalid type: `has_more`, expected a boolean"},
      {R"({"rows":7,"has_more":1})", "decode: invalid type: `rows`, expected a sequence"},
      {R"({"rows":[1],"x":{"k":1,"k":2}})", "decode: duplicate field `k` at line 1 column 26"},
      {R"({"rows":[{"id":"a","id":"b"}]})", "decode: duplicate field `id` at line 1 column 23"},
      {R"({"rows":[],"rows":[]})", "decode: duplicate field `rows` at line 1 column 17"},
      {R"({"rows":[{"id":"a"}])", "decode: EOF while parsing an object at line 1 column 20"},
      {"", "decode: EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    try {
      read_table_page(c.body);
      ADD_FAILURE() << "accepted " << c.body;
    } catch (const SyncError& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.body;
    }
  }
}

// The plan is kept as text so that a later run can resume it, so writing and reading must agree,
// including a row count that is unknown and written as null.
TEST(DownloadPlan, WrittenFormReadsBack) {
  Plan plan{"0/10", {{"a", Tier::Core, 5}, {"b", Tier::History, std::nullopt}}, false};
  EXPECT_EQ(write_plan(plan),
            R"({"lsn":"0/10","tables":[{"name":"a","tier":"core","rows":5},{"name":"b","tier":"history","rows":null}],"topup":false})");
  EXPECT_EQ(read_plan(write_plan(plan)), plan);
  // A text without `rows` and `topup` is still accepted, with the count unknown and the flag
  // false. A missing lsn, an unknown tier or a negative count gives nullopt instead of an
  // exception.
  auto old_form = read_plan(R"({"lsn":"x","tables":[{"name":"a","tier":"catalog"}]})");
  ASSERT_TRUE(old_form);
  EXPECT_FALSE(old_form->topup);
  EXPECT_EQ(old_form->tables[0].rows, std::nullopt);
  for (const char* bad : {"", "[]", R"({"tables":[]})", R"({"lsn":"x","tables":[{"name":"a","tier":"gold"}]})",
                          R"({"lsn":"x","tables":[{"name":"a","tier":"core","rows":-1}]})"})
    EXPECT_EQ(read_plan(bad), std::nullopt) << bad;
}

TEST(DownloadPlan, ProgressCountsInScopeTablesAndCapsAt99) {
  PlanProgress p;
  // Each table weighs its row estimate, and the unknown one weighs 1, so the whole plan is 3 + 100
  // + 1 = 104.
  p.plan = {"0/1", {{"core1", Tier::Core, 3}, {"cat", Tier::Catalog, 100}, {"hist", Tier::History, std::nullopt}}, false};
  auto start = Clock::Instant(std::chrono::hours(1));
  p.run_started = start;
  p.rows_in_table = 10;  // more than the table's estimate: counts as rows - 1
  p.rows_total = 10;
  // With the scope held to the core tier only core1 counts: 10 rows are capped to 3 - 1 = 2, and 2
  // of 3 is 66 percent. Half a second into the run no remaining time is expected yet.
  EXPECT_EQ(estimate_progress(p, Tier::Core, start + 500ms), (std::pair<std::uint8_t, std::optional<std::uint64_t>>{66, std::nullopt}));
  auto all = estimate_progress(p, std::nullopt, start + 2s);
  EXPECT_EQ(all.first, 1);  // 2 of 104
  ASSERT_TRUE(all.second);
  // 10 rows in 2 s make 5 a second, and 102 / 5 is 20.4, cut to 20.
  EXPECT_EQ(*all.second, 20u);  // 102 weights left at 5 rows a second
  // An index past the last table means all the weight is done, and still the estimate stops at 99.
  // Only the plan without tables below gives 100.
  p.index = 3;
  EXPECT_EQ(estimate_progress(p, std::nullopt, start + 2s).first, 99);
  p.plan.tables.clear();
  p.index = 0;
  EXPECT_EQ(estimate_progress(p, std::nullopt, start).first, 100);
}

// A shop of three tables, one per tier, of which the core one spans three pages.
class DownloadAgainstDouble : public ::testing::Test {
 protected:
  static constexpr const char* kShop = "00000000-0000-4000-8000-000000000001";
  // One server process and one seed file serve the whole suite; SetUp puts the server back to its
  // seed before each test.
  static void SetUpTestSuite() {
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's seed.
    seed_path_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                           ("download-seed-" + std::to_string(::getpid()) + ".json"));
    json widgets = json::array();
    // At 1000 rows a page, 2500 widgets make pages of 1000, 1000 and 500. The ids are padded with
    // zeros so that their text order is also their number order.
    for (int i = 0; i < 2500; ++i) {
      char id[16];
      std::snprintf(id, sizeof id, "w-%05d", i);
      widgets.push_back({{"id", id}, {"shop_id", kShop}, {"label", "widget"}});
    }
    json seed = {
        {"schema",
         {{{"name", "widgets"}, {"columns", {"shop_id", "label"}}, {"writable", true}},
          {{"name", "gadgets"}, {"columns", {"shop_id", "label"}}, {"writable", true}},
          {{"name", "journal"}, {"columns", {"shop_id", "label"}}, {"writable", true}}}},
        {"tables",
         {{"users", {{{"id", "u-1"}, {"full_name", "Owner"}, {"email", "owner@tiny.test"}}}},
          {"shops", {{{"id", kShop}, {"name", "Tiny"}, {"owner_id", "u-1"}, {"public_id", "tiny"}}}},
          {"widgets", widgets},
          {"gadgets", {{{"id", "g-1"}, {"shop_id", kShop}, {"label", "a"}}, {{"id", "g-2"}, {"shop_id", kShop}, {"label", "b"}}}},
          {"journal", {{{"id", "j-1"}, {"shop_id", kShop}, {"label", "x"}}}}}}};
    std::ofstream(*seed_path_) << seed.dump();
    // start() gives nullopt when the double cannot run; the empty optional is kept so that SetUp
    // can skip each test.
    server_ = new std::optional<DevServer>(DevServer::start(
        BRENVIK_SOURCE_DIR, {"--seed", seed_path_->string(), "--lsn-start", "0/1000", "--ping-interval-ms", "0"}));
  }
  static void TearDownTestSuite() {
    // The server goes first, so its seed file is removed only after the process has been ended.
    delete server_;
    std::filesystem::remove(*seed_path_);
    delete seed_path_;
  }

  void SetUp() override {
    if (!*server_) GTEST_SKIP() << "the backend double is not built (scripts/setup builds it)";
    control("POST", "/reset", json::object());
    // The log is shared by the suite as well; without this, the request counts in a test would
    // include those of the tests before it.
    control("DELETE", "/requests", {});
    // The local tables must exist before a download is planned, because a table the shop database
    // lacks is left out of the plan.
    for (const char* t : {"widgets", "gadgets", "journal"})
      files.exec(std::string("CREATE TABLE ") + t +
                 " (id TEXT PRIMARY KEY, shop_id TEXT, label TEXT, sync_seq INTEGER, created_at TEXT, updated_at TEXT, deleted_at TEXT)");
    // The pool opens the database that `files` also reads, so column() and meta() see what the
    // units have committed.
    pool = db::Pool::open(files.dir / "shop.db", db::shop_pool_options());
    auto lease = pool->acquire();
    lease->run([](sqlite3* db) { ensure_sync_schema(db); });
    context->api_base = (*server_)->url();
    context->http = std::make_shared<HttpClient>();
    context->pool = pool;
    context->credentials = new_credentials();
    // Expiry 0 keeps the token fresh however far a test moves the clock, even by the thirteen days
    // of the stale plan test.
    context->credentials->swap(AccessToken{control("POST", "/dev-sign-in", json::object())["access_token"], 0});
    context->clock = clock;
    // Journal is named in neither list and so falls into the last tier, after which the shop is
    // fully ready.
    context->core_tables = {"widgets"};
    context->catalog_tables = {"gadgets"};
    hub = StatusHub::create(sink, kShop, clock);
  }

  // Each call stands for a new start of the program: the actor's memory is empty, while the
  // database, the server, the clock and the hub carry over.
  ActorState fresh_state() {
    ActorState s;
    s.shop_id = kShop;
    s.context = context;
    s.hub = hub;
    return s;
  }

  // Only a POST sends its body; for the other methods the argument is dropped. An empty answer
  // becomes a null value, since parsing it would throw.
  json control(const std::string& method, const std::string& path, const json& body) {
    HttpRequest req{method, (*server_)->url() + "/__control" + path, {{"Content-Type", "application/json"}},
                    method == "POST" ? body.dump() : ""};
    auto answer = control_client.send(req).body;
    return answer.empty() ? json() : json::parse(answer);
  }
  std::vector<json> requests(const std::string& route) {
    auto log = control("GET", "/requests", {});
    std::vector<json> out;
    for (auto& e : log["requests"])
      if (e["route"] == route) out.push_back(e);
    return out;
  }
  std::string meta(const std::string& key) {
    return files.column("SELECT value FROM sync_meta WHERE shop_id = '" + std::string(kShop) + "' AND key = '" + key + "'");
  }

  static std::filesystem::path* seed_path_;
  static std::optional<DevServer>* server_;
  HttpClient control_client;
  TestDb files;
  std::shared_ptr<db::Pool> pool;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<SyncContext> context = std::make_shared<SyncContext>();
  std::shared_ptr<StatusHub> hub;
};
std::filesystem::path* DownloadAgainstDouble::seed_path_ = nullptr;
std::optional<DevServer>* DownloadAgainstDouble::server_ = nullptr;

TEST_F(DownloadAgainstDouble, ShopDownloadsFromNothingThroughItsTiers) {
  auto s = fresh_state();
  s.bootstrap = true;
  std::vector<Readiness> readiness;
  // Five units are expected, so the bound of 20 only keeps a download that never finishes from
  // hanging the test.
  for (int i = 0; i < 20 && s.bootstrap; ++i) {
    bootstrap_unit(s);
    readiness.push_back(s.readiness);
  }
  ASSERT_FALSE(s.bootstrap);
  // Three pages of widgets, then gadgets, then journal: core once widgets are in, catalog after gadgets.
  EXPECT_EQ(readiness, (std::vector<Readiness>{Readiness::None, Readiness::None, Readiness::Core, Readiness::Catalog,
                                               Readiness::Full}));
  EXPECT_EQ(files.column("SELECT count(*) FROM widgets"), "2500");
  EXPECT_EQ(files.column("SELECT group_concat(id) FROM (SELECT id FROM gadgets ORDER BY id)"), "g-1,g-2");
  auto info = control("GET", "/seed", {});
  // Nothing has changed on the server since the seed, so the position taken with the plan is still
  // the current one.
  EXPECT_EQ(meta("last_lsn"), info["current_lsn"]);
  EXPECT_EQ(meta("bootstrap_done"), "1");
  EXPECT_EQ(meta("readiness"), "full");
  EXPECT_EQ(meta("synced_tables"), R"(["gadgets","journal","widgets"])");
  // No key beginning with bs_ may outlive the download. The escape matters because a bare
  // underscore in LIKE matches any character.
  EXPECT_EQ(files.column("SELECT count(*) FROM sync_meta WHERE key LIKE 'bs\\_%' ESCAPE '\\'"), "0");
  // A finished download asks for two follow-ups: the change feed, for what changed while the pages
  // were read, and a check for tables the plan did not take.
  EXPECT_TRUE(s.catch_up);
  EXPECT_TRUE(s.top_up);
  EXPECT_EQ(hub->snapshot().progress, 100);
  // The pages saw the progress of the core tier while the shop was not yet open.
  std::vector<int> progress;
  {
    std::lock_guard lock(sink->mutex);
    for (const auto& st : sink->statuses) progress.push_back(st.progress);
  }
  EXPECT_NE(std::find(progress.begin(), progress.end(), 40), progress.end());  // 1000 of 2500 widgets

  // Nothing new to top up.
  top_up_unit(s);
  EXPECT_FALSE(s.top_up);
  EXPECT_FALSE(s.bootstrap);
}

TEST_F(DownloadAgainstDouble, PlanResumesAfterTheProgramIsKilled) {
  {
    auto s = fresh_state();
    s.bootstrap = true;
    bootstrap_unit(s);  // plan + first widgets page
    bootstrap_unit(s);  // second widgets page
    EXPECT_EQ(files.column("SELECT count(*) FROM widgets"), "2000");
  }  // killed: the in-memory progress is gone
  auto s = fresh_state();
  s.bootstrap = true;
  // The new state holds no plan, so the first unit has to find it in the database. 2000 widgets
  // are already stored and only the page with the last 500 is still to come.
  for (int i = 0; i < 20 && s.bootstrap; ++i) bootstrap_unit(s);
  EXPECT_EQ(files.column("SELECT count(*) FROM widgets"), "2500");
  int info = 0, first_pages = 0;
  for (auto& r : requests("info")) info += r["method"] == "GET";
  for (auto& r : requests("table"))
    if (r["query"]["name"] == "widgets" && !r["query"].contains("cursor")) ++first_pages;
  EXPECT_EQ(info, 1);         // the stored plan was resumed, not made again
  EXPECT_EQ(first_pages, 1);  // and widgets went on from their stored cursor
}

TEST_F(DownloadAgainstDouble, ChangeFeedPagesAndItsPositionOnlyMovesForward) {
  auto s = fresh_state();
  s.bootstrap = true;
  for (int i = 0; i < 20 && s.bootstrap; ++i) bootstrap_unit(s);
  const std::string start = meta("last_lsn");
  auto one = control("POST", "/changes", {{"shop_id", kShop}, {"changes", {{{"table", "gadgets"}, {"row", {{"id", "g-9"}, {"shop_id", kShop}, {"label", "new"}}}}}}});
  json many = json::array();
  // All changes of one call share one LSN. With g-9 first and 500 events to a page, 499 of these
  // 600 fit on the first page, so the page ends in the middle of an LSN.
  for (int i = 0; i < 600; ++i) many.push_back({{"table", "journal"}, {"row", {{"id", "j-x" + std::to_string(i)}, {"shop_id", kShop}, {"label", "n"}}}});
  auto burst = control("POST", "/changes", {{"shop_id", kShop}, {"changes", many}});
  ASSERT_TRUE(one.contains("lsn") && burst.contains("lsn")) << one.dump() << burst.dump();
  control("DELETE", "/requests", {});

  catch_up_unit(s);  // 500 events: g-9 at the first LSN, then 499 sharing the second
  EXPECT_TRUE(s.catch_up);
  EXPECT_EQ(meta("last_lsn"), one["lsn"]);  // the second LSN's events come again after a restart
  // The remaining 101 events arrive and the feed has no more, so the shared LSN may now be stored.
  catch_up_unit(s);
  EXPECT_FALSE(s.catch_up);
  EXPECT_EQ(meta("last_lsn"), burst["lsn"]);
  // The seeded j-1 and the 600 new rows.
  EXPECT_EQ(files.column("SELECT count(*) FROM journal"), "601");
  EXPECT_EQ(files.column("SELECT label FROM gadgets WHERE id = 'g-9'"), "new");
  EXPECT_NE(meta("last_synced_at"), "");
  // The first request starts from the stored LSN and the second goes on by after_id alone, since
  // an LSN cannot point between two events that share it.
  auto pages = requests("delta");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0]["query"]["from_lsn"], start);
  EXPECT_FALSE(pages[0]["query"].contains("after_id"));
  EXPECT_TRUE(pages[1]["query"].contains("after_id"));
  EXPECT_FALSE(pages[1]["query"].contains("from_lsn"));

  // A feed that answers with older positions never moves the stored one back.
  DeltaDrain drain{kShop, "FFFF/0", 0, 0, false};
  // A fault with status 200 replaces one answer of the feed with this body. It has no has_more and
  // so reads as the last page, whose LSN 0/1 would be stored if it were not compared with the
  // position already there.
  control("POST", "/faults", {{"route", "delta"}, {"kind", "fail"}, {"status", 200}, {"times", 1},
                              {"body", R"({"events":[{"event":"UPDATE","table":"gadgets","row":{"id":"g-1","shop_id":")" + std::string(kShop) + R"(","label":"z"},"lsn":"0/1"}]})"}});
  EXPECT_TRUE(catch_up_page(drain, *context, *hub, s.last_token, StopReceiver()));
  EXPECT_EQ(meta("last_lsn"), burst["lsn"]);
  EXPECT_EQ(drain.lsn, "FFFF/0");
}

TEST_F(DownloadAgainstDouble, TopUpFetchesTablesTheFirstPlanCouldNotTake) {
  // The server still offers journal, but without a local table the first plan leaves it out and
  // synced_tables lists only the other two.
  files.exec("DROP TABLE journal");
  auto s = fresh_state();
  s.bootstrap = true;
  for (int i = 0; i < 20 && s.bootstrap; ++i) bootstrap_unit(s);
  EXPECT_EQ(meta("synced_tables"), R"(["gadgets","widgets"])");
  const std::string position = meta("last_lsn");

  files.exec("CREATE TABLE journal (id TEXT PRIMARY KEY, shop_id TEXT, label TEXT, sync_seq INTEGER, created_at TEXT, updated_at TEXT, deleted_at TEXT)");
  // The local table now exists but is missing from synced_tables, so the unit makes a plan marked
  // as a top-up and sets `bootstrap`. The rows themselves are fetched by the bootstrap units that
  // follow.
  top_up_unit(s);
  ASSERT_TRUE(s.bootstrap);
  ASSERT_TRUE(s.plan);
  EXPECT_TRUE(s.plan->plan.topup);
  for (int i = 0; i < 20 && s.bootstrap; ++i) bootstrap_unit(s);
  EXPECT_EQ(files.column("SELECT id FROM journal"), "j-1");
  EXPECT_EQ(meta("synced_tables"), R"(["gadgets","journal","widgets"])");
  EXPECT_EQ(meta("last_lsn"), position);  // a top-up leaves the position to the change feed
  EXPECT_FALSE(s.top_up);
  EXPECT_EQ(s.readiness, Readiness::Full);
}

TEST_F(DownloadAgainstDouble, StalePlanIsMadeAgainAndAWithdrawnTableIsSkipped) {
  auto s = fresh_state();
  s.bootstrap = true;
  bootstrap_unit(s);  // plan and the first widgets page
  // The pages fetched ahead have arrived before the fault below is set.
  ASSERT_TRUE(s.plan && s.plan->prefetch);
  ASSERT_TRUE(s.plan->prefetch->wait_ended(5s));
  // Thirteen days later the stored plan is too old to resume.
  clock->set_now_ms(clock->now_ms() + 13ull * 24 * 3600 * 1000);
  // The fault holds for one request only, so the new plan's first widgets page fails while gadgets
  // and journal still download.
  control("POST", "/faults", {{"route", "table"}, {"kind", "fail"}, {"status", 404}, {"times", 1}});
  // The plan in `s` must not be used again; an empty state makes the unit read the stored plan and
  // judge its age by the moved clock.
  auto later = fresh_state();
  later.bootstrap = true;
  for (int i = 0; i < 20 && later.bootstrap; ++i) bootstrap_unit(later);
  int info = 0;
  for (auto& r : requests("info")) info += r["method"] == "GET";
  // One request for the first plan and one for its replacement.
  EXPECT_EQ(info, 2);
  // The first table request of the new plan answered 404: widgets completes with what it had.
  EXPECT_EQ(files.column("SELECT count(*) FROM widgets"), "1000");
  EXPECT_EQ(meta("bootstrap_done"), "1");
}

TEST_F(DownloadAgainstDouble, AnUnknownPositionEndsInAFullDownload) {
  auto s = fresh_state();
  // The stored position is a text that is no LSN, so the feed has no place to start from.
  files.exec(std::string("INSERT INTO sync_meta (shop_id, key, value) VALUES ('") + kShop + "', 'last_lsn', 'nowhere')");
  s.catch_up = true;
  catch_up_unit(s);
  EXPECT_FALSE(s.catch_up);
  // The unit does not retry the feed: it clears `catch_up` and hands over to the download by
  // setting `bootstrap`. The `resyncing` mark is in the database, so it outlasts this state.
  EXPECT_TRUE(s.bootstrap);
  EXPECT_EQ(meta("resyncing"), "1");
}

}  // namespace
}  // namespace brenvik::sync
