// Reading one seed line into the field values of a record (private to the catalog).
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brenvik::catalog::detail {

enum class FieldKind { Text, TextList };

struct FieldDef {
  const char* name;
  FieldKind kind;
};

using FieldValue = std::variant<std::string, std::vector<std::string>>;

// The line's values in the order of `fields`; throws SeedError with "<reason> at line 1 column <n>".
std::vector<FieldValue> parse_seed_line(std::string_view line, const std::vector<FieldDef>& fields);

}  // namespace brenvik::catalog::detail
