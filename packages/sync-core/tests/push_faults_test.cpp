// Every outbox row reaches the server once, whatever happens to the push on the way: the program
// killed in the middle of a push, the answer lost after the server committed, the server down for a
// while.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "backend_fixture.h"

namespace brenvik::sync::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

pid_t start_runner(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<std::string> all{SYNC_ENGINE_RUNNER};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The exit status, or -1 when it did not end within `limit` (it is killed then).
int wait_exit(pid_t pid, std::chrono::seconds limit) {
  int status = 0;
  bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PushFaults, EveryChangeReachesTheServerOnceThroughAKillALostAnswerAndAnOutage) {
  TestDb dir;
  auto server = start_backend(dir.dir);
  if (!server) GTEST_SKIP() << "the backend double is not built (scripts/setup builds it)";
  Backend backend(server->url());
  const std::string token = backend.sign_in();
  HttpClient client;
  const std::string from_lsn = api_send(client, backend.url(), kShopA, {"info", {}, token, {}})["current_lsn"];

  ShopFiles shop;
  shop.add_upserts(kShopA, 0, 450);
  const std::string db = (shop.files.dir / "shop.db").string();

  // The first push is held at the server long enough to kill the program while it waits.
  backend.control("POST", "/faults", {{"route", "push"}, {"kind", "delay"}, {"delay_ms", 10000}, {"times", 1}});
  pid_t first = start_runner({db, backend.url(), kShopA, token});
  ASSERT_TRUE(eventually([&] {
    return !backend.pushes().empty() &&
           shop.files.column("SELECT count(*) FROM sync_outbox WHERE status = 'syncing'") == "200";
  })) << shop.statuses(kShopA);
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  ASSERT_EQ(shop.statuses(kShopA), "pending:250|syncing:200");

  // Then: an answer lost after the commit, and the server down for a while (refusing, then dropping).
  backend.control("POST", "/faults", {{"route", "push"}, {"kind", "commit_then_drop"}, {"times", 1}});
  backend.control("POST", "/faults", {{"route", "push"}, {"kind", "fail"}, {"status", 503}, {"times", 2}});
  backend.control("POST", "/faults", {{"route", "push"}, {"kind", "drop"}, {"times", 2}});
  pid_t second = start_runner({db, backend.url(), kShopA, token, "--until-drained"});
  ASSERT_EQ(wait_exit(second, 90s), 0) << shop.statuses(kShopA);

  EXPECT_EQ(shop.statuses(kShopA), "synced:450");
  // Held in a variable: a range-for over a member of the temporary answer would outlive the answer.
  const json faults = backend.control("GET", "/faults");
  ASSERT_EQ(faults["faults"].size(), 4u) << faults.dump();
  for (const auto& f : faults["faults"])  // every fault was met
    EXPECT_EQ(f["hits"], f["times"]) << f.dump();

  // Every row is on the server with its values, written by exactly one change.
  auto rows = backend.control("GET", "/rows?table=widgets");
  std::map<std::string, std::string> labels;
  for (const auto& r : rows.is_array() ? rows : rows["rows"]) labels[r["id"]] = r.value("label", "");
  for (int i = 0; i < 450; ++i) EXPECT_EQ(labels["w-" + std::to_string(i)], "L" + std::to_string(i)) << i;
  std::map<std::string, int> changes;
  std::vector<std::pair<std::string, std::string>> query{{"limit", "1000"}, {"from_lsn", from_lsn}};
  for (;;) {
    auto page = api_send(client, backend.url(), kShopA, {"delta", query, token, {}});
    for (const auto& e : page["events"])
      if (e["table"] == "widgets") ++changes[e["row"]["id"].get<std::string>()];
    if (!page["has_more"].get<bool>()) break;
    query = {{"limit", "1000"}, {"after_id", page["next_after_id"].dump()}};
    if (page["next_after_id"].is_string()) query.back().second = page["next_after_id"].get<std::string>();
  }
  EXPECT_EQ(changes.size(), 450u);
  for (const auto& [id, n] : changes) EXPECT_EQ(n, 1) << id;
}

}  // namespace
}  // namespace brenvik::sync::testing
