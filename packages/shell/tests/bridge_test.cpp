/*
 * Checks both directions of the bridge between page and shell. Text from the page goes through
 * parse_bridge_message, which yields an invoke, an emit or a bad message carrying the reason, so
 * malformed input is a value to inspect and not an exception. In the other direction, values
 * become JSON that can stand inside a script, reply envelopes, event calls and the start-up
 * script.
 */
#include "brenvik/shell/bridge.h"

#include <gtest/gtest.h>

#include <string>

namespace brenvik::shell {
namespace {

TEST(BridgeMessage, Invoke) {
  // The result needs a name: get_if returns a pointer into it.
  auto m = parse_bridge_message(R"({"kind":"invoke","cmd":"query_local","args":{"sql":"SELECT 1"}})");
  auto* call = std::get_if<InvokeMessage>(&m);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "query_local");
  EXPECT_EQ(call->args, Json({{"sql", "SELECT 1"}}));

  // Missing or null args become an empty object; other args pass as they are, for the command to judge.
  for (auto text : {R"({"kind":"invoke","cmd":"x"})", R"({"kind":"invoke","cmd":"x","args":null})"}) {
    auto n = parse_bridge_message(text);
    ASSERT_TRUE(std::holds_alternative<InvokeMessage>(n)) << text;
    EXPECT_EQ(std::get<InvokeMessage>(n).args, Json::object());
  }
  auto arr = parse_bridge_message(R"({"kind":"invoke","cmd":"x","args":[1]})");
  EXPECT_EQ(std::get<InvokeMessage>(arr).args, Json::array({1}));
}

TEST(BridgeMessage, Emit) {
  auto all = parse_bridge_message(R"({"kind":"emit","event":"customer-display://ready","payload":{"a":1}})");
  ASSERT_TRUE(std::holds_alternative<EmitMessage>(all));
  EXPECT_EQ(std::get<EmitMessage>(all).event, "customer-display://ready");
  EXPECT_EQ(std::get<EmitMessage>(all).payload, Json({{"a", 1}}));
  // Without a target the field stays empty, which differs from a target that is present but of the
  // wrong type: that makes the whole message bad.
  EXPECT_FALSE(std::get<EmitMessage>(all).target);

  auto one = parse_bridge_message(R"({"kind":"emit","event":"e","target":"customer-display"})");
  EXPECT_EQ(std::get<EmitMessage>(one).target, "customer-display");
  // A missing payload reads as null, unlike missing args, which become an empty object.
  EXPECT_TRUE(std::get<EmitMessage>(one).payload.is_null());
}

TEST(BridgeMessage, Malformed) {
  for (auto text :
       {"", "not json", "[]", R"({"cmd":"x"})", R"({"kind":"invoke"})", R"({"kind":"invoke","cmd":7})",
        R"({"kind":"emit"})", R"({"kind":"emit","event":"e","target":3})", R"({"kind":"other"})"})
    EXPECT_TRUE(std::holds_alternative<BadMessage>(parse_bridge_message(text))) << text;
}

TEST(BridgeMessage, ReadStrictlyWithTheFaultAndWhereItIs) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // Columns count from 1 and point at the byte where reading stopped: 33 is the closing quote of
  // the second "kind", 41 the \xff byte itself, 44 the last digit of 1e400. In the nesting case
  // the first bracket stands in column 35, so 162 is the 128th of the 60000.
  const Case cases[] = {
      // Read leniently, the last `kind` won and a job meant for the USB printer went to the network.
      {R"({"kind":"invoke","cmd":"printer_print","args":{"target":{"kind":"usb","name":"Till","kind":"network","address":"10.0.0.9"}}})",
       "not JSON: duplicate field `kind` at line 1 column 90"},
      {R"({"kind":"emit","event":"e","kind":"invoke","cmd":"x"})", "not JSON: duplicate field `kind` at line 1 column 33"},
      {R"({"kind":"invoke","cmd":"x","args":)" + std::string(60000, '['), "not JSON: recursion limit exceeded at line 1 column 162"},
      {R"({"kind":"invoke","cmd":"x","args":{"s":")" "\xff" R"("}})", "not JSON: invalid unicode code point at line 1 column 41"},
      {R"({"kind":"invoke","cmd":"x","args":{"n":1e400}})", "not JSON: number out of range at line 1 column 44"},
  };
  for (const auto& c : cases) {
    auto m = parse_bridge_message(c.text);
    auto* bad = std::get_if<BadMessage>(&m);
    // Cut to 80 characters so that a failure does not print all the brackets.
    ASSERT_TRUE(bad) << c.text.substr(0, 80);
    EXPECT_EQ(bad->reason, c.reason);
  }
  // Arguments keep the page's key order.
  auto ordered = parse_bridge_message(R"({"kind":"invoke","cmd":"x","args":{"z":1,"a":2}})");
  // A JSON type that sorts its keys would put "a" first here.
  EXPECT_EQ(std::get<InvokeMessage>(ordered).args.dump(), R"({"z":1,"a":2})");
}

TEST(BridgeScript, JsonIsSafeInsideAScript) {
  Json v = {{"html", "</script><script>alert(1)</script>"}, {"sep", "a\u2028b\u2029c"}};
  std::string s = script_json(v);
  // A literal "</script>" in the data would end the surrounding script element early, so no "<"
  // may remain; the parse below shows that the escaping leaves the value unchanged.
  EXPECT_EQ(s.find('<'), std::string::npos);
  EXPECT_EQ(s.find("\u2028"), std::string::npos);
  EXPECT_EQ(Json::parse(s), v);  // the same value once parsed

  std::string bad = "\xff\xfe";
  EXPECT_NO_THROW(script_json(Json(bad)));  // invalid UTF-8 is replaced, not thrown
}

TEST(BridgeScript, EnvelopesAndEvents) {
  EXPECT_EQ(Json::parse(reply_envelope(false, "Command x not found")),
            Json({{"ok", false}, {"value", "Command x not found"}}));
  // resolved_envelope takes a result that is already JSON text, and must give the same string as
  // the envelope built from the parsed value.
  EXPECT_EQ(resolved_envelope(R"([{"a":1}])"), reply_envelope(true, Json::parse(R"([{"a":1}])")));
  EXPECT_EQ(
      event_script("deep-link://new-url", Json::array({"com.brenvik.pos://a"})),
      R"(window.__BRENVIK__&&window.__BRENVIK__.__event("deep-link://new-url",["com.brenvik.pos://a"]))");
  // The label and the page's configuration arrive as the two arguments of a call, in that order,
  // both written as JSON.
  std::string script = bridge_script("main", {{"apiBase", "http://127.0.0.1:8787"}});
  EXPECT_NE(script.find(R"(("main",{"apiBase":"http://127.0.0.1:8787"}))"), std::string::npos);
}

}  // namespace
}  // namespace brenvik::shell
