// JSON that the engine reads back from the shop database: outbox payloads and bases, parked server
// rows, conflict columns and its own meta values. The pages can write those columns with any text
// through the SQL commands, so they are read like outside input: strictly, with the reader's nesting
// limit, so that no stored text can make a later copy or write-out of the value recurse without
// bound. Internal to this package; pure, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "brenvik/json/parse.h"

namespace brenvik::sync::detail {

// The value, or none (with the reader's text in `*error` when given) for text that is not JSON,
// nests too deep, repeats a key or is not valid UTF-8.
inline std::optional<nlohmann::json> read_stored_json(std::string_view text, std::string* error = nullptr) {
  return json::try_parse(text, error);
}

}  // namespace brenvik::sync::detail
