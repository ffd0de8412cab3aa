/*
 * Recognises a start made by opening a link. `deep_link_from_args` accepts a command line whose
 * single argument is a URL, takes its scheme with `url_scheme` and compares it with the given
 * schemes without regard to case. Anything else yields nullopt.
 */
#include "brenvik/shell/deep_link.h"

#include <cctype>

namespace brenvik::shell {
namespace {

// The scheme of an absolute URL: a letter, then letters, digits, "+", "-" or ".", then ":".
std::optional<std::string_view> url_scheme(std::string_view url) {
  auto colon = url.find(':');
  // Rejecting a colon at position 0 also guarantees that `scheme[0]` below exists.
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  auto scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  return scheme;
}

// The casts matter: `std::tolower` is undefined for a negative `char`, which a non-ASCII byte can
// be.
bool same_scheme(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes) {
  // The program path and exactly one more; a start with further options is no deep link.
  if (args.size() != 2) return std::nullopt;
  const std::string& url = args[1];
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20) return std::nullopt;  // a URL holds no blanks or controls
  auto scheme = url_scheme(url);
  if (!scheme) return std::nullopt;
  // `schemes` holds bare names without the colon. With "brenvik" listed, "BRENVIK:open" matches
  // and is returned as it was typed.
  for (const auto& s : schemes)
    if (same_scheme(*scheme, s)) return url;
  return std::nullopt;
}

}  // namespace brenvik::shell
