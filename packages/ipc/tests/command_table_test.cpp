#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "brenvik/ipc/command_table.h"
#include "brenvik/ipc/testing/fake_app.h"

using namespace brenvik::ipc;
using brenvik::ipc::testing::FakeApp;

namespace {
struct Unmanaged {};

CommandTable sample_table() {
  CommandTable table;
  table.add("get_device_info", Runs::Inline, [](Invoke&) { return Json{{"on", "inline"}}; });
  table.add("query_local", Runs::Task, [](Invoke& inv) {
    auto limit = arg<std::optional<int>>(inv, "limit");
    return Json{{"sql", arg<std::string>(inv, "sql")}, {"limit", limit ? Json(*limit) : Json(nullptr)}};
  });
  table.add("get_cache_usage", Runs::Task, [](Invoke& inv) {
    state<Unmanaged>(inv, "state");
    return Json(nullptr);
  });
  table.add("fails", Runs::Task, [](Invoke&) -> Json { throw CommandError(Json{{"code", "x"}}); });
  return table;
}
}  // namespace

TEST(CommandTable, NamesMatchExactlyOrAreNotFound) {
  auto app = FakeApp::create();
  auto table = sample_table();
  for (const char* name : {"Get_device_info", "get_device_info ", "get_device_infos", " get_device_info", ""}) {
    auto a = app->call(table, name);
    EXPECT_FALSE(a.found) << name;
    EXPECT_EQ(a.value, "Command " + std::string(name) + " not found");
  }
  EXPECT_TRUE(app->call(table, "get_device_info").ok);
}

TEST(CommandTable, InlineCommandsAnswerBeforeDispatchReturnsTasksRunOnTheRuntime) {
  auto app = FakeApp::create();
  auto table = sample_table();
  auto inline_answer = app->call(table, "get_device_info");
  EXPECT_TRUE(inline_answer.answered_on_calling_thread);

  std::thread::id body_thread;
  table.add("where", Runs::Task, [&](Invoke&) {
    body_thread = std::this_thread::get_id();
    return Json(nullptr);
  });
  ASSERT_TRUE(app->call(table, "where").ok);
  EXPECT_NE(body_thread, std::this_thread::get_id());
}

TEST(CommandTable, RejectionTextsOfArgumentsAndState) {
  auto app = FakeApp::create();
  auto table = sample_table();
  struct Case {
    const char* command;
    Json args;
    std::string rejection;
  } cases[] = {
      {"query_local", Json::object(), "invalid args `sql` for command `query_local`: missing required key"},
      {"get_cache_usage", Json::object(),
       "state not managed for field `state` on command `get_cache_usage`. You must register the state with the "
       "application before using this command"},
  };
  for (const auto& c : cases) {
    auto a = app->call(table, c.command, c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, c.rejection);
  }
  auto wrong_type = app->call(table, "query_local", {{"sql", 5}});
  EXPECT_FALSE(wrong_type.ok);
  EXPECT_EQ(wrong_type.value.get<std::string>().rfind("invalid args `sql` for command `query_local`: ", 0), 0u);
}

TEST(CommandTable, OptionalArgumentsAcceptMissingAndNull) {
  auto app = FakeApp::create();
  auto table = sample_table();
  EXPECT_EQ(app->call(table, "query_local", {{"sql", "x"}}).value, (Json{{"sql", "x"}, {"limit", nullptr}}));
  EXPECT_EQ(app->call(table, "query_local", {{"sql", "x"}, {"limit", nullptr}}).value["limit"], nullptr);
  EXPECT_EQ(app->call(table, "query_local", {{"sql", "x"}, {"limit", 3}}).value["limit"], 3);
}

TEST(CommandTable, BodyErrorsRejectWithTheirValueAndDuplicatesAreRefused) {
  auto app = FakeApp::create();
  auto table = sample_table();
  auto a = app->call(table, "fails");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, (Json{{"code", "x"}}));
  EXPECT_THROW(table.add("fails", Runs::Task, [](Invoke&) { return Json(); }), std::logic_error);
}

TEST(Responder, AnswersOnce) {
  int answers = 0;
  Responder r([&](bool, Json) { ++answers; });
  r.resolve(1);
  r.reject("late");
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(r.answered());
}

TEST(Responder, AnswersWrittenAsTextReachATextSinkAsTheyStandOrArriveParsed) {
  std::vector<std::string> texts;
  std::vector<std::pair<bool, Json>> values;
  Responder with_text([&](bool ok, Json v) { values.emplace_back(ok, std::move(v)); },
                      [&](JsonText t) { texts.push_back(std::move(t.text)); });
  with_text.resolve(JsonText{R"([{"b":1,"a":2.0}])"});
  with_text.resolve(Json(1));  // answered once only
  EXPECT_EQ(texts, std::vector<std::string>{R"([{"b":1,"a":2.0}])"});
  EXPECT_TRUE(values.empty());

  Responder plain([&](bool ok, Json v) { values.emplace_back(ok, std::move(v)); });
  plain.resolve(JsonText{R"([{"b":1,"a":2.0}])"});
  Responder([&](bool ok, Json v) { values.emplace_back(ok, std::move(v)); }).resolve(JsonText{"[1,"});
  ASSERT_EQ(values.size(), 2u);
  EXPECT_TRUE(values[0].first);
  EXPECT_EQ(values[0].second.dump(), R"([{"b":1,"a":2.0}])") << "key order and number kinds kept";
  EXPECT_FALSE(values[1].first) << "a broken text rejects instead of throwing";
}
