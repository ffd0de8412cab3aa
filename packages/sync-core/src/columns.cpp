/*
 * Accepts ASCII names of letters, digits and underscores that do not start with a digit: `_a1`
 * passes, `1a` and empty text fail.
 */
#include "brenvik/sync_core/columns.h"

namespace brenvik::sync {

bool is_plain_identifier(std::string_view text) {
  if (text.empty()) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(text.front())) return false;
  for (char c : text.substr(1))
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

}  // namespace brenvik::sync
