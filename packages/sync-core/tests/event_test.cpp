/*
 * Feeds JSON text, and already parsed JSON values, to the sync event reader and checks the
 * resulting fields or the exact refusal text. Accepted inputs come first, in both the object and
 * the positional array form. The refusals follow as tables of input and expected message. Text
 * input is refused with a line and column, while parsed values give the same wording without a
 * position. The list reader is held to all or nothing.
 */
#include "brenvik/sync_core/event.h"

#include <gtest/gtest.h>

namespace brenvik::sync {
namespace {

using nlohmann::json;

TEST(SyncEventReader, ReadsObjectAndArrayForms) {
  // Unknown fields such as "extra" are skipped whatever they nest. An absent row is an empty
  // optional, whereas an absent lsn or shop_id becomes an empty string.
  auto ev = read_sync_event(R"({"event":"INSERT","table":"products","row":{"id":"p1","n":1},"extra":[1,{"x":null}]})");
  EXPECT_EQ(ev.event, "INSERT");
  EXPECT_EQ(ev.table, "products");
  EXPECT_EQ(ev.row, json({{"id", "p1"}, {"n", 1}}));
  EXPECT_FALSE(ev.old_row);
  EXPECT_EQ(ev.lsn, "");
  EXPECT_EQ(ev.shop_id, "");

  // An explicit null counts as absent for both rows.
  auto null_row = read_sync_event(R"({"event":"UPDATE","row":null,"old_row":null})");
  EXPECT_FALSE(null_row.row);
  EXPECT_FALSE(null_row.old_row);

  // The array form is positional: event, table, row, old_row, lsn, shop_id. Trailing elements may
  // be left out, as the last two are here.
  auto del = read_sync_event(R"(["DELETE", "products", null, {"id": "p1"}])");
  EXPECT_EQ(del.event, "DELETE");
  EXPECT_EQ(del.table, "products");
  EXPECT_FALSE(del.row);
  EXPECT_EQ(del.old_row, json({{"id", "p1"}}));

  auto full = read_sync_event(R"(["X","t",{},{},"0/1","s1"])");
  EXPECT_EQ(full.lsn, "0/1");
  EXPECT_EQ(full.shop_id, "s1");

  // The input is a raw literal, so the reader itself has to decode the escapes, including the
  // surrogate pair d83d de00 into the single code point U+1F600. The big number is UINT64_MAX,
  // which a detour through double would round up to 2^64.
  auto escaped = read_sync_event(R"({"event":"A\u00e9\ud83d\ude00\n","row":{"v":-1.5e2,"big":18446744073709551615}})");
  EXPECT_EQ(escaped.event, "A\u00e9\U0001F600\n");
  EXPECT_EQ((*escaped.row)["v"], -150.0);
  EXPECT_EQ((*escaped.row)["big"].get<std::uint64_t>(), UINT64_MAX);
}

TEST(SyncEventReader, RefusalsNameTheFaultAndWhereItIs) {
  struct Case {
    std::string text;
    std::string_view error;
  };
  // Columns count from 1 and mark where reading stopped. A repeated event field is reported at the
  // colon after the key (13 characters, then the 7 of "event", gives 21), but a repeated key
  // inside row at the key's closing quote, column 29. In the nesting case 19 characters precede
  // the brackets, so column 147 is the 128th bracket. The \xff byte sits in its own ordinary
  // literal because a raw one would keep the backslash.
  const Case cases[] = {
      {R"({"table":"t"})", "missing field `event` at line 1 column 13"},
      {R"({"event":"A","lsn":"0/1","lsn":"0/2"})", "duplicate field `lsn` at line 1 column 31"},
      {R"({"event":"A","event":"B"})", "duplicate field `event` at line 1 column 21"},
      {"[]", "invalid length 0, expected struct SyncEvent with 6 elements at line 1 column 2"},
      {R"(["A","t",null,null,"","",7])", "invalid length 7, expected struct SyncEvent with 6 elements at line 1 column 27"},
      {R"({"event":"A","lsn":5})", "invalid type: integer `5`, expected a string at line 1 column 20"},
      {R"({"event":"A","row":"x"})", "invalid type: string \"x\", expected a map at line 1 column 22"},
      {R"({"event":null})", "invalid type: null, expected a string at line 1 column 13"},
      {R"({"event":"A","shop_id":null})", "invalid type: null, expected a string at line 1 column 27"},
      {R"([1])", "invalid type: integer `1`, expected a string at line 1 column 2"},
      {R"("DELETE")", "invalid type: string \"DELETE\", expected struct SyncEvent at line 1 column 8"},
      {"{\n  \"event\": \"A\",\n  \"row\": [1]\n}", "invalid type: sequence, expected a map at line 3 column 12"},
      {R"({"event":"A"} x)", "trailing characters at line 1 column 15"},
      {R"({"event":"A")", "EOF while parsing an object at line 1 column 12"},
      {R"({"event":"A","row":{"a":1,"a":2}})", "duplicate field `a` at line 1 column 29"},
      {R"({"event":"A","row":)" + std::string(60000, '['), "recursion limit exceeded at line 1 column 147"},
      {R"({"event":"A","row":")" "\xff" R"("})", "invalid unicode code point at line 1 column 21"},
      {R"({"event":"A","row":{"n":-1e999}})", "number out of range at line 1 column 30"},
  };
  // ADD_FAILURE does not end the test, so one wrongly accepted text still leaves the remaining
  // cases to run.
  for (const auto& c : cases) {
    try {
      read_sync_event(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const EventReadError& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.text;
    }
  }
}

TEST(SyncEventReader, OneRefusedEventRefusesTheList) {
  // One list may mix the two forms. The size is asserted first because events[1] is read next.
  auto events = read_sync_events(R"([{"event":"A"}, ["DELETE","t"]])");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].event, "DELETE");
  // The first event is valid, yet the call throws and returns none of them. A lone object is no
  // list either, while an empty list is fine, unlike "[]" read as a single event.
  EXPECT_THROW(read_sync_events(R"([{"event":"A"}, {"table":"t"}])"), EventReadError);
  EXPECT_THROW(read_sync_events(R"({"event":"A"})"), EventReadError);
  EXPECT_TRUE(read_sync_events("[]").empty());
}

TEST(SyncEventReader, ParsedValuesFollowTheSameRules) {
  auto ev = sync_event_from_json(json::parse(R"({"event":"A","row":null,"lsn":"1/2","other":3})"));
  EXPECT_EQ(ev.event, "A");
  EXPECT_FALSE(ev.row);
  EXPECT_EQ(ev.lsn, "1/2");
  // The inner braces hold one key and value pair, which nlohmann::json builds as the object
  // {"id":"p"}, so it lands in old_row as the fourth element.
  auto arr = sync_event_from_json(json::array({"DELETE", "t", nullptr, {{"id", "p"}}}));
  EXPECT_EQ(arr.old_row, json({{"id", "p"}}));

  struct Case {
    json value;
    std::string_view error;
  };
  const Case cases[] = {
      {json::object({{"table", "t"}}), "missing field `event`"},
      {json::array(), "invalid length 0, expected struct SyncEvent with 6 elements"},
      {json::parse(R"({"event":"A","lsn":5})"), "invalid type: integer `5`, expected a string"},
      {json(true), "invalid type: boolean `true`, expected struct SyncEvent"},
  };
  for (const auto& c : cases) {
    try {
      sync_event_from_json(c.value);
      ADD_FAILURE() << "accepted: " << c.value.dump();
    } catch (const EventReadError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

}  // namespace
}  // namespace brenvik::sync
