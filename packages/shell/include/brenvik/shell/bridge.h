// The script bridge between a page and the native core: the messages a page posts and the script
// that every page gets before its own scripts run.
//
// A page talks to the core through one script message handler ("brenvik") that answers each message
// with a reply; the reply is an envelope {"ok": bool, "value": ...} that the page's script turns into
// a resolved or rejected promise. Events reach the page by evaluating `__BRENVIK__.__event(name,
// payload)` in it. Pure functions; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace brenvik::shell {

// Ordered, as the commands receive it: a page message keeps its key order.
using Json = nlohmann::ordered_json;

inline constexpr std::string_view kBridgeHandler = "brenvik";

// {"kind":"invoke","cmd":name,"args":{...}}: a command call; args defaults to {}.
struct InvokeMessage {
  std::string command;
  Json args;
};

// {"kind":"emit","event":name,"payload":...,"target":label?}: an event from the page to every window
// or, with a target, to the window of that label.
struct EmitMessage {
  std::string event;
  Json payload;
  std::optional<std::string> target;
};

struct BadMessage {
  std::string reason;
};

using BridgeMessage = std::variant<InvokeMessage, EmitMessage, BadMessage>;

BridgeMessage parse_bridge_message(std::string_view text);

// The reply envelope a page receives for one message.
std::string reply_envelope(bool ok, const Json& value);
// The envelope resolving a message with a value already written out as compact JSON text.
std::string resolved_envelope(std::string_view value_text);

// A JavaScript expression that hands one event to the page's listeners.
std::string event_script(std::string_view event, const Json& payload);

// The script injected into every page of a window: defines window.__BRENVIK__ with invoke, listen,
// emit, emitTo, label and config (a JSON object from the application, e.g. the API base).
std::string bridge_script(std::string_view label, const Json& config);

// JSON text for embedding in a script: compact, invalid UTF-8 replaced, and "<", U+2028, U+2029
// escaped so the text is safe in any script context.
std::string script_json(const Json& value);

}  // namespace brenvik::shell
