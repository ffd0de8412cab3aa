// Whole JSON texts from outside (page messages, backend answers, hand-overs) read strictly into
// nlohmann values: the Cursor's rules, and the whole text must be one value. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "brenvik/json/cursor.h"

namespace brenvik::json {

// Throw ParseError on any refusal.
nlohmann::json parse(std::string_view text, const Options& options = {});
nlohmann::ordered_json parse_ordered(std::string_view text, const Options& options = {});

// The same, with the refusal as a value: nullopt, and its text in `*error` when given.
std::optional<nlohmann::json> try_parse(std::string_view text, std::string* error = nullptr, const Options& options = {});

// Reads the value at the cursor into a tree (callers that read the text around it by hand).
nlohmann::json read_tree(Cursor& cursor);
nlohmann::ordered_json read_ordered_tree(Cursor& cursor);

}  // namespace brenvik::json
