/*
 * Puts a content security policy into a page's markup as a meta element. with_policy_meta finds
 * the end of the opening head tag, looks for an existing policy up to the closing head tag, and
 * inserts the escaped policy near the top of the head. Pages without a complete opening head tag,
 * or in which a policy meta is found, come back unchanged.
 */
#include "brenvik/shell/page_policy.h"

#include <algorithm>
#include <cctype>

namespace brenvik::shell {
namespace {

std::size_t find_nocase(std::string_view text, std::string_view needle, std::size_t from = 0) {
  auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                        needle.begin(), needle.end(), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                        });
  return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

// The end of the head's opening tag ("<head>" or "<head ...>"), or npos.
std::size_t head_open_end(std::string_view html) {
  for (std::size_t at = find_nocase(html, "<head"); at != std::string_view::npos;
       at = find_nocase(html, "<head", at + 1)) {
    std::size_t next = at + 5;
    // The character after "<head" must end the name, or "<header>" would match too.
    if (next < html.size() && (html[next] == '>' || std::isspace(static_cast<unsigned char>(html[next])))) {
      std::size_t close = html.find('>', next);
      return close == std::string_view::npos ? close : close + 1;
    }
  }
  return std::string_view::npos;
}

// Single quotes, as in 'self', can stay because the attribute is written in double quotes.
std::string attribute_text(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string with_policy_meta(std::string_view html, std::string_view policy) {
  std::size_t insert_at = head_open_end(html);
  if (insert_at == std::string_view::npos) return std::string(html);
  std::size_t head_end = find_nocase(html, "</head", insert_at);
  std::string_view head = html.substr(insert_at, head_end == std::string_view::npos ? std::string_view::npos
                                                                                   : head_end - insert_at);
  if (find_nocase(head, "http-equiv=\"content-security-policy\"") != std::string_view::npos)
    return std::string(html);
  // A charset declaration must stay within the page's first bytes, and a long policy would push it out.
  std::size_t first = html.find_first_not_of(" \t\r\n", insert_at);
  // "<meta charset" is 13 characters long, so the slice makes this a prefix test and spares a
  // search through the whole page.
  if (first != std::string_view::npos && find_nocase(html.substr(first, 13), "<meta charset") == 0) {
    std::size_t close = html.find('>', first);
    if (close != std::string_view::npos) insert_at = close + 1;
  }
  std::string out;
  // The fixed markup takes 54 characters; escaping can still make the text outgrow the
  // reservation, which only costs a reallocation.
  out.reserve(html.size() + policy.size() + 64);
  out.append(html.substr(0, insert_at));
  out.append("<meta http-equiv=\"Content-Security-Policy\" content=\"").append(attribute_text(policy)).append("\">");
  out.append(html.substr(insert_at));
  return out;
}

}  // namespace brenvik::shell
