/*
 * Tests how a command table finds, runs and refuses commands, and how a Responder delivers its
 * single answer. The table tests send calls through FakeApp::call, which blocks until the command
 * answers or the timeout passes, so results can be checked in straight-line code. sample_table
 * supplies the commands several of them share, while the Responder tests use plain callbacks and
 * need neither app nor table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "brenvik/ipc/command_table.h"
#include "brenvik/ipc/testing/fake_app.h"

using namespace brenvik::ipc;
using brenvik::ipc::testing::FakeApp;

namespace {
// Being local to this file, it cannot be registered as state elsewhere, so asking for it has to
// fail.
struct Unmanaged {};

// Builds a fresh table per test, so a test may add commands without affecting another. The bodies
// cover an inline answer, required and optional arguments, absent state and a thrown error.
CommandTable sample_table() {
  CommandTable table;
  table.add("get_device_info", Runs::Inline, [](Invoke&) { return Json{{"on", "inline"}}; });
  table.add("query_local", Runs::Task, [](Invoke& inv) {
    // Read before `sql`, so a call with no arguments passes this line with an empty optional and
    // is refused for `sql`.
    auto limit = arg<std::optional<int>>(inv, "limit");
    return Json{{"sql", arg<std::string>(inv, "sql")}, {"limit", limit ? Json(*limit) : Json(nullptr)}};
  });
  table.add("get_cache_usage", Runs::Task, [](Invoke& inv) {
    // The lookup itself raises the rejection, so the null below is not reached.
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
  // Near misses of one registered name: other case, a space after or before, one letter more, and
  // the empty string. Trimming, case folding or prefix matching would each let one through.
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
  // Writing the captured local from another thread is sound because call returns only after the
  // answer, which is given after the body has stored the id.
  table.add("where", Runs::Task, [&](Invoke&) {
    body_thread = std::this_thread::get_id();
    return Json(nullptr);
  });
  // Stops the test on failure, since without an answer body_thread may be unset or still being
  // written.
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
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // wording of the reason open.
  EXPECT_EQ(wrong_type.value.get<std::string>().rfind("invalid args `sql` for command `query_local`: ", 0), 0u);
}

namespace {
// A type that reads itself through the JSON library, as a command's own argument types do.
struct Point {
  int x = 0;
};
// at() throws when `x` is absent and get<int>() when it is not a number; the two "point" cases
// expect each to come back as a refusal of `value`.
void from_json(const Json& j, Point& p) { p.x = j.at("x").get<int>(); }
}  // namespace

// A value of the wrong type is refused in plain words naming the argument and the command, never
// with the JSON library's own text, and a number out of the type's range is refused, not wrapped.
TEST(CommandTable, ArgumentsOfTheWrongTypeAreRefusedInPlainWords) {
  auto app = FakeApp::create();
  CommandTable table;
  // One command covers all the types: `key` picks the C++ type that `value` is read as, and a key
  // not named here falls through to Point.
  table.add("read", Runs::Task, [](Invoke& inv) {
    const std::string key = arg<std::string>(inv, "key");
    if (key == "text") return Json(arg<std::string>(inv, "value"));
    if (key == "u32") return Json(arg<std::uint32_t>(inv, "value"));
    if (key == "number") return Json(arg<double>(inv, "value"));
    if (key == "flag") return Json(arg<bool>(inv, "value"));
    if (key == "texts") return Json(arg<std::vector<std::string>>(inv, "value"));
    // Null becomes an empty optional and then 0, while 200 is refused because it exceeds the
    // int8_t maximum of 127.
    if (key == "maybe") return Json(arg<std::optional<std::int8_t>>(inv, "value").value_or(0));
    return Json(arg<Point>(inv, "value").x);
  });
  const std::string prefix = "invalid args `value` for command `read`: ";
  struct Case {
    const char* key;
    Json value;
    std::string answer;  // the refusal's reason; empty: accepted
  } cases[] = {
      {"text", Json::object(), "invalid type: map, expected a string"},
      {"text", Json::array({1}), "invalid type: sequence, expected a string"},
      {"text", 5, "invalid type: integer `5`, expected a string"},
      {"text", true, "invalid type: boolean `true`, expected a string"},
      {"text", nullptr, "invalid type: null, expected a string"},
      {"u32", -1, "invalid value: integer `-1`, expected an integer from 0 to 4294967295"},
      {"u32", 4294967296ull, "invalid value: integer `4294967296`, expected an integer from 0 to 4294967295"},
      {"u32", 1.5, "invalid type: floating point `1.5`, expected an integer"},
      {"u32", "7", "invalid type: string \"7\", expected an integer"},
      {"u32", 4294967295ull, ""},
      {"number", "1.5", "invalid type: string \"1.5\", expected a number"},
      {"number", 2, ""},
      {"flag", 1, "invalid type: integer `1`, expected a boolean"},
      {"texts", Json::array({"a", 2}), "invalid type: integer `2`, expected a string"},
      {"texts", "a", "invalid type: string \"a\", expected a sequence"},
      {"maybe", 200, "invalid value: integer `200`, expected an integer from -128 to 127"},
      {"maybe", nullptr, ""},
      {"point", Json{{"x", "1"}}, "type must be number, but is string"},
      {"point", Json::object(), "key 'x' not found"},
  };
  for (const auto& c : cases) {
    auto a = app->call(table, "read", {{"key", c.key}, {"value", c.value}});
    // An empty `answer` means the call must succeed. For u32, 4294967295 is the largest value and
    // passes, while 4294967296 is one past it and must not wrap to 0. Accepted values are not
    // compared, only refusal texts are.
    EXPECT_EQ(a.ok, c.answer.empty()) << c.key << " " << c.value.dump() << ": " << a.value.dump();
    if (!c.answer.empty()) {
      EXPECT_EQ(a.value, prefix + c.answer) << c.key << " " << c.value.dump();
    }
  }
}

TEST(CommandTable, OptionalArgumentsAcceptMissingAndNull) {
  auto app = FakeApp::create();
  auto table = sample_table();
  // A missing limit and an explicit null give the same answer; the last call, with 3, shows that a
  // given limit is not lost.
  EXPECT_EQ(app->call(table, "query_local", {{"sql", "x"}}).value, (Json{{"sql", "x"}, {"limit", nullptr}}));
  EXPECT_EQ(app->call(table, "query_local", {{"sql", "x"}, {"limit", nullptr}}).value["limit"], nullptr);
  EXPECT_EQ(app->call(table, "query_local", {{"sql", "x"}, {"limit", 3}}).value["limit"], 3);
}

TEST(CommandTable, BodyErrorsRejectWithTheirValueAndDuplicatesAreRefused) {
  auto app = FakeApp::create();
  auto table = sample_table();
  auto a = app->call(table, "fails");
  EXPECT_FALSE(a.ok);
  // The JSON carried by CommandError arrives as the rejection value unchanged, not turned into a
  // message string.
  EXPECT_EQ(a.value, (Json{{"code", "x"}}));
  // sample_table has already added "fails", so a second add must throw rather than replace the
  // first body.
  EXPECT_THROW(table.add("fails", Runs::Task, [](Invoke&) { return Json(); }), std::logic_error);
}

TEST(Responder, AnswersOnce) {
  int answers = 0;
  Responder r([&](bool, Json) { ++answers; });
  r.resolve(1);
  // Comes after an answer, so it must be dropped silently: the count stays at 1 although the
  // outcome differs.
  r.reject("late");
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(r.answered());
}

TEST(Responder, AnswersWrittenAsTextReachATextSinkAsTheyStandOrArriveParsed) {
  std::vector<std::string> texts;
  std::vector<std::pair<bool, Json>> values;
  Responder with_text([&](bool ok, Json v) { values.emplace_back(ok, std::move(v)); },
                      [&](JsonText t) { texts.push_back(std::move(t.text)); });
  // The key order and the 2.0 are deliberate: sorting the keys would put "a" first, and rewriting
  // the number could lose its fraction, so equality shows the text passed through untouched.
  with_text.resolve(JsonText{R"([{"b":1,"a":2.0}])"});
  with_text.resolve(Json(1));  // answered once only
  EXPECT_EQ(texts, std::vector<std::string>{R"([{"b":1,"a":2.0}])"});
  EXPECT_TRUE(values.empty());

  // Without a text sink the same text has to be parsed, and reaches the value callback as JSON.
  Responder plain([&](bool ok, Json v) { values.emplace_back(ok, std::move(v)); });
  plain.resolve(JsonText{R"([{"b":1,"a":2.0}])"});
  // The array is never closed, so parsing fails and the callback gets false, although resolve was
  // called.
  Responder([&](bool ok, Json v) { values.emplace_back(ok, std::move(v)); }).resolve(JsonText{"[1,"});
  // Asserted first because the lines below index both entries, in the order of the two resolve
  // calls.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_TRUE(values[0].first);
  EXPECT_EQ(values[0].second.dump(), R"([{"b":1,"a":2.0}])") << "key order and number kinds kept";
  EXPECT_FALSE(values[1].first) << "a broken text rejects instead of throwing";
}
