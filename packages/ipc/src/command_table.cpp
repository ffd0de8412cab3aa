/*
 * Words the rejections for refused arguments and missing state, and carries calls from the table
 * to their bodies. Registration stores each body under its name, with returning bodies wrapped so
 * that dispatch handles a single kind that owns its call. Dispatch then runs the body on the
 * calling thread or moves it into a runtime task. The map has no lock, so registration must not
 * overlap a lookup or dispatch on another thread.
 */
#include "brenvik/ipc/command_table.h"

#include <stdexcept>

#include "brenvik/runtime/runtime.h"

namespace brenvik::ipc {

CommandError invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return CommandError(Json(std::move(text)));
}

namespace detail {

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // The default error handler throws on invalid UTF-8; replacing bad bytes lets the refusal
    // still be worded.
    case Json::value_t::string: return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string reason_of(const std::exception& e) {
  std::string text = e.what();
  // Cuts through the first "] ", so "[json.exception.type_error.302] type must be string" becomes
  // "type must be string". Exceptions of other types keep their text even if it starts alike.
  if (dynamic_cast<const Json::exception*>(&e) && text.starts_with("[json.exception.")) {
    if (auto end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

void refuse_type(const Json& value, std::string_view expected) {
  throw std::invalid_argument("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

void refuse_range(const Json& value, std::string_view expected) {
  throw std::invalid_argument("invalid value: " + describe(value) + ", expected " + std::string(expected));
}

}  // namespace detail

CommandError state_not_managed(std::string_view command, std::string_view field) {
  std::string text = "state not managed for field `";
  text.append(field)
      .append("` on command `")
      .append(command)
      .append("`. You must register the state with the application before using this command");
  return CommandError(Json(std::move(text)));
}

void answer_with(Invoke& inv, const CommandTable::Body& body) {
  try {
    // The body only borrows the call, so `inv.respond` is still here for the result or the
    // failure.
    inv.respond.resolve(body(inv));
  } catch (const CommandError& e) {
    // Must precede the std::exception handler: CommandError derives from it, and an error object
    // would otherwise reach the page flattened to its text.
    inv.respond.reject(e.value);
  } catch (const std::exception& e) {
    inv.respond.reject(Json(e.what()));
  }
}

void CommandTable::add(std::string name, Runs runs, Body body) {
  AsyncBody wrapped = [body = std::move(body)](Invoke inv) { answer_with(inv, body); };
  // `name` is copied into the map because the throw below still needs it. On a duplicate the first
  // entry stays.
  if (!commands_.emplace(name, Entry{runs, std::move(wrapped)}).second)
    throw std::logic_error("command registered twice: " + name);
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, entry] : commands_) out.push_back(name);
  return out;
}

void CommandTable::add_async(std::string name, AsyncBody body, Runs runs) {
  if (!commands_.emplace(name, Entry{runs, std::move(body)}).second)
    throw std::logic_error("command registered twice: " + name);
}

bool CommandTable::contains(std::string_view name) const { return commands_.find(name) != commands_.end(); }

bool CommandTable::dispatch(Invoke inv) const {
  auto it = commands_.find(inv.command);
  if (it == commands_.end()) return false;
  const Entry& entry = it->second;
  // The null check also protects the use of `inv.app` below.
  if (entry.runs == Runs::Inline || !inv.app) {
    entry.body(std::move(inv));
    return true;
  }
  // Fetched before the capture moves `inv` and leaves `inv.app` empty. The task holds its own copy
  // of the body and, through `inv`, a reference to the application.
  rt::Runtime& runtime = inv.app->runtime();
  runtime.spawn([body = entry.body, inv = std::move(inv)]() mutable {
    // Shares the slot with the responder that moves into the body. If the body answered before
    // throwing, the reject below is ignored.
    Responder respond = inv.respond;
    try {
      body(std::move(inv));
    } catch (const std::exception& e) {
      // An async body that throws before it took over its answer still answers the page.
      respond.reject(Json(e.what()));
    }
  });
  return true;
}

}  // namespace brenvik::ipc
