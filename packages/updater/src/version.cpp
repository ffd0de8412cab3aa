/*
 * Parses versions of three dotted numbers with an optional pre-release part, and orders two of
 * them. Both public functions use the same parser, so text it refuses is no version and has no
 * order, which the comparison reports as nullopt. The parsed ids are views into the caller's text,
 * which has to outlive them.
 */
#include "brenvik/updater/version.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace brenvik::updater {
namespace {

struct Parsed {
  std::uint64_t core[3];
  std::vector<std::string_view> pre;  // empty: a release
};

bool numeric(std::string_view s) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  // Eighteen digits fit in 64 bits, so the unchecked from_chars in parse cannot overflow.
  return s.size() <= 18;
}

std::optional<Parsed> parse(std::string_view v) {
  Parsed p{};
  auto dash = v.find('-');
  std::string_view core = v.substr(0, dash);
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    std::string_view part = core.substr(0, dot);
    if (!numeric(part) || (i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    std::from_chars(part.data(), part.data() + part.size(), p.core[i]);
    core = dot == std::string_view::npos ? std::string_view{} : core.substr(dot + 1);
  }
  if (dash != std::string_view::npos) {
    std::string_view pre = v.substr(dash + 1);
    if (pre.empty()) return std::nullopt;
    while (true) {
      auto dot = pre.find('.');
      std::string_view id = pre.substr(0, dot);
      if (id.empty()) return std::nullopt;
      for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
      p.pre.push_back(id);
      if (dot == std::string_view::npos) break;
      pre.remove_prefix(dot + 1);
    }
  }
  return p;
}

int compare_ids(std::string_view a, std::string_view b) {
  bool an = numeric(a), bn = numeric(b);
  if (an && bn) {
    // Without leading zeros the longer number is the larger, so "11" ranks above "2" although it
    // sorts before it as text.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a < b ? -1 : a > b ? 1 : 0;
  }
  if (an != bn) return an ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

// The length limit applies here only; compare_versions takes longer text.
bool is_version(std::string_view v) { return v.size() <= 64 && parse(v).has_value(); }

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto pa = parse(a), pb = parse(b);
  if (!pa || !pb) return std::nullopt;
  for (int i = 0; i < 3; ++i)
    if (pa->core[i] != pb->core[i]) return pa->core[i] < pb->core[i] ? -1 : 1;
  // With equal numbers, a release ranks above its own pre-releases.
  if (pa->pre.empty() || pb->pre.empty()) {
    if (pa->pre.empty() == pb->pre.empty()) return 0;
    return pa->pre.empty() ? 1 : -1;
  }
  for (std::size_t i = 0; i < pa->pre.size() && i < pb->pre.size(); ++i)
    if (int c = compare_ids(pa->pre[i], pb->pre[i])) return c;
  // The shared ids are equal here, so the longer list ranks higher: 1.0.0-alpha comes before
  // 1.0.0-alpha.1.
  if (pa->pre.size() == pb->pre.size()) return 0;
  return pa->pre.size() < pb->pre.size() ? -1 : 1;
}

}  // namespace brenvik::updater
