// One command call of a page, and how a command body reads it.
//
// Arguments are read by key from the call's argument object; injected state is looked up in the
// application's managed state by type. Both fail before the body runs, with the shell's texts:
//   invalid args `key` for command `name`: reason
//   state not managed for field `field` on command `name`. ... before using this command
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "brenvik/ipc/app_handle.h"
#include "brenvik/ipc/responder.h"

namespace brenvik::ipc {

struct Invoke {
  std::string command;
  Json args = Json::object();
  std::string window;               // label of the calling window
  std::shared_ptr<AppHandle> app;   // never null for calls from the shell
  Responder respond;
};

// Thrown by a body to reject the call with a JSON value (a text, or an error object).
struct CommandError : std::runtime_error {
  Json value;
  explicit CommandError(Json v)
      : std::runtime_error(v.is_string() ? v.get<std::string>() : v.dump()), value(std::move(v)) {}
};

// Rejections the shell makes before a body runs.
CommandError invalid_args(std::string_view command, std::string_view key, std::string_view reason);
CommandError state_not_managed(std::string_view command, std::string_view field);

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// The argument under `key`, converted from JSON. An optional T accepts a missing key or null.
template <class T>
T arg(const Invoke& inv, std::string_view key) {
  const Json* value = nullptr;
  if (inv.args.is_object()) {
    auto it = inv.args.find(key);
    if (it != inv.args.end()) value = &*it;
  }
  if constexpr (is_optional<T>::value) {
    if (!value || value->is_null()) return std::nullopt;
    try {
      return value->get<typename T::value_type>();
    } catch (const std::exception& e) {
      throw invalid_args(inv.command, key, e.what());
    }
  } else {
    if (!value) throw invalid_args(inv.command, key, "missing required key");
    try {
      return value->get<T>();
    } catch (const std::exception& e) {
      throw invalid_args(inv.command, key, e.what());
    }
  }
}

// Injected managed state of type T, named `field` in the command's signature.
template <class T>
std::shared_ptr<T> state(const Invoke& inv, std::string_view field) {
  auto value = inv.app ? inv.app->state().try_get<T>() : nullptr;
  if (!value) throw state_not_managed(inv.command, field);
  return value;
}

}  // namespace brenvik::ipc
