// One command call of a page, and how a command body reads it.
//
// Arguments are read by key from the call's argument object; injected state is looked up in the
// application's managed state by type. Both fail before the body runs, with the shell's texts:
//   invalid args `key` for command `name`: reason
//   state not managed for field `field` on command `name`. ... before using this command
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

namespace detail {

// A value as the reasons name it: null, boolean `true`, integer `5`, floating point `1.5`,
// string "x", sequence, map.
std::string describe(const Json& value);

// Why a value is refused, in plain words: a reading error's own text, or for a JSON library error
// its message without the library's "[json.exception...]" tag.
std::string reason_of(const std::exception& e);

[[noreturn]] void refuse_type(const Json& value, std::string_view expected);
[[noreturn]] void refuse_range(const Json& value, std::string_view expected);

template <class Int>
Int read_integer(const Json& value) {
  if (!value.is_number_integer()) refuse_type(value, "an integer");
  const bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())
                        : std::in_range<Int>(value.get<std::int64_t>());
  if (!fits)
    refuse_range(value, "an integer from " + std::to_string(std::numeric_limits<Int>::min()) + " to " +
                            std::to_string(std::numeric_limits<Int>::max()));
  return value.is_number_unsigned() ? static_cast<Int>(value.get<std::uint64_t>())
                                    : static_cast<Int>(value.get<std::int64_t>());
}

// The value as T. The plain types are checked here, so that a wrong type reads "invalid type: map,
// expected a string" rather than the JSON library's text; other types read themselves.
template <class T>
T read_arg(const Json& value) {
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) refuse_type(value, "a string");
    return value.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) refuse_type(value, "a boolean");
    return value.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    return read_integer<T>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!value.is_number()) refuse_type(value, "a number");
    return value.get<T>();
  } else if constexpr (is_vector<T>::value) {
    if (!value.is_array()) refuse_type(value, "a sequence");
    T out;
    out.reserve(value.size());
    for (const auto& item : value) out.push_back(read_arg<typename T::value_type>(item));
    return out;
  } else {
    return value.get<T>();
  }
}

}  // namespace detail

// The argument under `key`, converted from JSON. An optional T accepts a missing key or null. A
// value that does not fit is refused with the reason in plain words.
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
      return detail::read_arg<typename T::value_type>(*value);
    } catch (const std::exception& e) {
      throw invalid_args(inv.command, key, detail::reason_of(e));
    }
  } else {
    if (!value) throw invalid_args(inv.command, key, "missing required key");
    try {
      return detail::read_arg<T>(*value);
    } catch (const std::exception& e) {
      throw invalid_args(inv.command, key, detail::reason_of(e));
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
