/*
 * Finds a request header by name without regard to case, giving an empty string when it is absent,
 * and builds the 404 answer.
 */
#include "brenvik/shell/scheme.h"

#include <strings.h>

namespace brenvik::shell {

std::string SchemeRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
  return {};
}

SchemeResponse SchemeResponse::not_found() {
  return SchemeResponse{404, {{"Content-Type", "text/plain"}}, "Not Found"};
}

}  // namespace brenvik::shell
