#include "brenvik/printer_commands/receipt_html.h"

#include <strings.h>

#include <cctype>
#include <cstdint>
#include <map>

namespace brenvik::printer_commands {
namespace {

// Pictures and inline styles only: no script, frame, font or style sheet from elsewhere, and no
// picture that was not inlined.
constexpr std::string_view kCsp =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
    "style-src 'unsafe-inline'; font-src data:\">";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool lower_equal(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i]) return false;
  return true;
}

// What ends a tag name or an attribute for the browser's tokenizer.
bool tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// True when `html` at `at` opens a tag of this name: "<", the name in any case, then a blank, "/" or
// ">". (The tokenizer ends a tag name only there, so no other spelling makes that element.)
bool opens_tag(std::string_view html, std::size_t at, std::string_view name) {
  if (html[at] != '<' || at + 1 + name.size() >= html.size()) return false;
  if (!lower_equal(html.substr(at + 1, name.size()), name)) return false;
  char next = html[at + 1 + name.size()];
  return tag_space(next) || next == '/' || next == '>';
}

// The value of an attribute as the browser reads it, for the character references a URL holds.
std::string decode_references(std::string_view value) {
  static const std::pair<std::string_view, char> kNamed[] = {
      {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    if (value[i] == '&') {
      bool done = false;
      for (auto [name, c] : kNamed) {
        if (value.substr(i, name.size()) == name) {
          out += c;
          i += name.size();
          done = true;
          break;
        }
      }
      if (done) continue;
      if (i + 2 < value.size() && value[i + 1] == '#') {
        bool hex = value[i + 2] == 'x' || value[i + 2] == 'X';
        std::size_t j = i + (hex ? 3 : 2);
        std::uint32_t code = 0;
        std::size_t digits = 0;
        for (; j < value.size() && digits < 6 && std::isxdigit(static_cast<unsigned char>(value[j])); ++j) {
          int d = std::isdigit(static_cast<unsigned char>(value[j])) ? value[j] - '0'
                                                                     : std::tolower(value[j]) - 'a' + 10;
          if (!hex && d > 9) break;
          code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
          ++digits;
        }
        if (digits > 0 && code > 0 && code < 0x80) {
          out += static_cast<char>(code);
          i = j + (j < value.size() && value[j] == ';' ? 1 : 0);
          continue;
        }
      }
    }
    out += value[i++];
  }
  return out;
}

// The first bytes of base64 text, enough to tell a picture's type by its signature.
std::string decode_head(std::string_view base64) {
  auto sextet = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  std::uint32_t bits = 0;
  int have = 0;
  for (std::size_t i = 0; i < base64.size() && out.size() < 16; ++i) {
    int v = sextet(base64[i]);
    if (v < 0) break;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    have += 6;
    if (have >= 8) {
      have -= 8;
      out += static_cast<char>((bits >> have) & 0xFF);
    }
  }
  return out;
}

std::optional<std::string_view> picture_type(std::string_view base64) {
  std::string head = decode_head(base64);
  std::string_view h = head;
  if (h.starts_with("\x89PNG")) return "image/png";
  if (h.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (h.starts_with("GIF87a") || h.starts_with("GIF89a")) return "image/gif";
  if (h.starts_with("RIFF") && h.size() >= 12 && h.substr(8, 4) == "WEBP") return "image/webp";
  if (h.starts_with(kBom)) h.remove_prefix(kBom.size());
  while (!h.empty() && tag_space(h.front())) h.remove_prefix(1);
  if (h.starts_with("<svg") || h.starts_with("<?xml")) return "image/svg+xml";
  return std::nullopt;
}

struct Span {
  std::size_t begin = 0, end = 0;  // the value as written, quotes included
  std::string_view value;          // without quotes
};

// Reads the attributes of the tag whose name ends at `at`, as the tokenizer does; returns the span
// of the first `src` (if any) and where the tag ends.
std::pair<std::optional<Span>, std::size_t> find_src(std::string_view html, std::size_t at) {
  std::optional<Span> src;
  std::size_t i = at;
  while (i < html.size()) {
    while (i < html.size() && (tag_space(html[i]) || html[i] == '/')) ++i;
    if (i >= html.size() || html[i] == '>') break;
    std::size_t name_start = i;
    ++i;  // a first "=" belongs to the name
    while (i < html.size() && !tag_space(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') ++i;
    std::string_view name = html.substr(name_start, i - name_start);
    while (i < html.size() && tag_space(html[i])) ++i;
    if (i >= html.size() || html[i] != '=') continue;
    ++i;
    while (i < html.size() && tag_space(html[i])) ++i;
    if (i >= html.size()) break;
    Span value;
    value.begin = i;
    if (html[i] == '"' || html[i] == '\'') {
      std::size_t close = html.find(html[i], i + 1);
      if (close == std::string_view::npos) return {std::nullopt, html.size()};
      value.value = html.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      while (i < html.size() && !tag_space(html[i]) && html[i] != '>') ++i;
      value.value = html.substr(value.begin, i - value.begin);
    }
    value.end = i;
    if (!src && lower_equal(name, "src")) src = value;
  }
  return {src, i};
}

}  // namespace

std::string neutralise_receipt_html(std::string_view html) {
  std::string out;
  out.reserve(html.size() + 64);
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<' && (opens_tag(html, i, "meta") || opens_tag(html, i, "link"))) {
      out += "<inert-";
      continue;
    }
    out += html[i];
  }
  return out;
}

std::string inline_receipt_pictures(std::string_view html, const PictureLoader& load) {
  std::map<std::string, std::optional<std::string>> loaded;
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (!opens_tag(html, i, "img")) continue;
    auto [src, end] = find_src(html, i + 4);
    if (src) {
      std::string url = decode_references(src->value);
      auto it = loaded.find(url);
      if (it == loaded.end()) it = loaded.emplace(url, load(url)).first;
      const auto& base64 = it->second;
      auto type = base64 ? picture_type(*base64) : std::nullopt;
      if (type) {
        out.append(html.substr(copied, src->begin - copied));
        out += "\"data:";
        out += *type;
        out += ";base64,";
        out += *base64;
        out += '"';
        copied = src->end;
      }
    }
    i = end == 0 ? i : end - 1;
  }
  out.append(html.substr(copied));
  return out;
}

std::string with_receipt_csp(const std::string& html) {
  std::size_t start = 0;
  if (html.starts_with(kBom)) start = kBom.size();
  while (start < html.size() && std::isspace(static_cast<unsigned char>(html[start]))) ++start;
  if (html.size() - start >= 9 && strncasecmp(html.c_str() + start, "<!doctype", 9) == 0) {
    std::size_t end = html.find('>', start);
    if (end != std::string::npos) return html.substr(0, end + 1) + std::string(kCsp) + html.substr(end + 1);
  }
  return std::string(kCsp) + html;
}

std::string prepare_receipt_html(const std::string& html, const PictureLoader& load) {
  std::string_view body = html;
  if (body.starts_with(kBom)) body.remove_prefix(kBom.size());
  return std::string(kBom) + with_receipt_csp(inline_receipt_pictures(neutralise_receipt_html(body), load));
}

}  // namespace brenvik::printer_commands
