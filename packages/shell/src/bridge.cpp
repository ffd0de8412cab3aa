/*
 * Translates between the pages' script bridge and the shell. `bridge_script` builds the script
 * that gives a page its `window.__BRENVIK__` object; what that object posts is JSON text that
 * `parse_bridge_message` sorts into an invoke, an emit or a bad message. Answers go back as an
 * envelope with "ok" and "value", which the page's promise unwraps, and events reach the listeners
 * through `event_script`. Values placed in script source pass through `script_json` first.
 */
#include "brenvik/shell/bridge.h"

#include "brenvik/json/parse.h"

namespace brenvik::shell {

// JSON that can stand inside script source. Invalid UTF-8 is replaced rather than thrown on, and a
// "</script>" within a string cannot end a script element.
std::string script_json(const Json& value) {
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // "<" only ever occurs inside JSON strings, where \u003c means the same.
    if (c == '<') {
      out += "\\u003c";
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 (bytes E2 80 A8 and E2 80 A9) are legal in JSON strings but were line
      // ends in older JavaScript, so they are written as escapes.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips the two continuation bytes; the loop's own step passes the first.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Bad input comes back as a `BadMessage` with the reason, not as an exception. Unknown members are
// ignored.
BridgeMessage parse_bridge_message(std::string_view text) {
  Json msg;
  try {
    msg = json::parse_ordered(text);
  } catch (const json::ParseError& e) {
    return BadMessage{std::string("not JSON: ") + e.what()};
  }
  if (!msg.is_object()) return BadMessage{"not an object"};
  auto kind = msg.find("kind");
  if (kind == msg.end() || !kind->is_string()) return BadMessage{"no kind"};

  if (*kind == "invoke") {
    auto cmd = msg.find("cmd");
    if (cmd == msg.end() || !cmd->is_string()) return BadMessage{"invoke without a command name"};
    InvokeMessage out{cmd->get<std::string>(), Json::object()};
    // Missing or null arguments leave the empty object, so a command does not see null here.
    if (auto args = msg.find("args"); args != msg.end() && !args->is_null()) out.args = std::move(*args);
    return out;
  }
  if (*kind == "emit") {
    auto event = msg.find("event");
    if (event == msg.end() || !event->is_string()) return BadMessage{"emit without an event name"};
    EmitMessage out{event->get<std::string>(), nullptr, std::nullopt};
    if (auto payload = msg.find("payload"); payload != msg.end()) out.payload = std::move(*payload);
    if (auto target = msg.find("target"); target != msg.end()) {
      // A target that is present must be a string: null is refused, and only a missing one leaves
      // `target` unset.
      if (!target->is_string()) return BadMessage{"emit target is not a label"};
      out.target = target->get<std::string>();
    }
    return out;
  }
  return BadMessage{"unknown kind"};
}

std::string reply_envelope(bool ok, const Json& value) {
  return Json{{"ok", ok}, {"value", value}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Splices text that is already JSON without parsing it again: `[1,2]` becomes
// `{"ok":true,"value":[1,2]}`. The caller must pass one complete JSON value, since nothing is
// checked and a broken one would fail in the page's JSON.parse.
std::string resolved_envelope(std::string_view value_text) {
  static constexpr std::string_view kHead = R"({"ok":true,"value":)";
  std::string out;
  out.reserve(kHead.size() + value_text.size() + 1);
  out.append(kHead).append(value_text).push_back('}');
  return out;
}

// Does nothing in a page where the bridge is not installed, thanks to the leading test.
std::string event_script(std::string_view event, const Json& payload) {
  return "window.__BRENVIK__&&window.__BRENVIK__.__event(" + script_json(Json(std::string(event))) + "," +
         script_json(payload) + ")";
}

std::string bridge_script(std::string_view label, const Json& config) {
  // `label` and `config` are parameters of the function wrapped around this body below. A second
  // run in the same page returns at once, which keeps the registered listeners. `__event` walks a
  // copy of the listener map, so a callback may add or remove listeners meanwhile; one removed
  // during an event is still called for that event. A callback that throws is logged and the rest
  // still run.
  static constexpr std::string_view kBody = R"JS(
  if (window.__BRENVIK__) return;
  const handler = window.webkit.messageHandlers.brenvik;
  const post = (msg) =>
    handler.postMessage(JSON.stringify(msg)).then((text) => {
      const reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      throw reply.value;
    });
  const listeners = new Map();
  let nextId = 1;
  const api = {
    label,
    config,
    invoke(cmd, args) {
      return post({ kind: "invoke", cmd, args: args === undefined ? {} : args });
    },
    // Resolves to the function that removes the listener.
    listen(event, callback) {
      let forEvent = listeners.get(event);
      if (!forEvent) listeners.set(event, (forEvent = new Map()));
      const id = nextId++;
      forEvent.set(id, callback);
      return Promise.resolve(() => {
        forEvent.delete(id);
      });
    },
    emit(event, payload) {
      return post({ kind: "emit", event, payload: payload === undefined ? null : payload });
    },
    emitTo(target, event, payload) {
      return post({ kind: "emit", event, target, payload: payload === undefined ? null : payload });
    },
    __event(event, payload) {
      const forEvent = listeners.get(event);
      if (!forEvent) return;
      for (const [id, callback] of [...forEvent]) {
        try {
          callback({ event, id, payload });
        } catch (e) {
          console.error(e);
        }
      }
    },
  };
  Object.defineProperty(window, "__BRENVIK__", { value: Object.freeze(api), enumerable: true });
)JS";
  std::string out = "(function(label, config) {";
  out += kBody;
  out += "})(" + script_json(Json(std::string(label))) + "," + script_json(config) + ");";
  return out;
}

}  // namespace brenvik::shell
