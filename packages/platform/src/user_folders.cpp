/*
 * Resolves the download, documents and temp folders from the environment afresh on each call. The
 * first two look up their key in user-dirs.dirs and fall back to a fixed name under HOME when the
 * list gives nothing usable. Both need HOME even for an absolute entry, because the entry is
 * compared with it, and throw without it; the temp folder does not.
 */
#include "brenvik/platform/user_folders.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brenvik::platform {
namespace {

// A variable that is set but empty counts as unset.
const char* non_empty_env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

std::filesystem::path home() {
  if (const char* h = non_empty_env("HOME")) return h;
  throw std::runtime_error("cannot resolve the person's folders: HOME is not set");
}

// The value of `KEY="..."` in user-dirs.dirs, with a leading $HOME expanded; empty when absent.
std::filesystem::path from_user_dirs(std::string_view key) {
  std::filesystem::path config =
      non_empty_env("XDG_CONFIG_HOME") ? std::filesystem::path(non_empty_env("XDG_CONFIG_HOME")) : home() / ".config";
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = line;
    // Three characters are the least a value can have, = and two quotes; the length test also
    // keeps the index in range. For XDG_DOWNLOAD_DIRX the character after the key is X, so the
    // line is skipped.
    if (!l.starts_with(key) || l.substr(key.size()).size() < 3 || l[key.size()] != '=') continue;
    l.remove_prefix(key.size() + 1);
    // The first line with the key decides: a malformed value ends the search instead of trying
    // later lines.
    if (l.front() != '"' || l.back() != '"') return {};
    l = l.substr(1, l.size() - 2);
    std::filesystem::path p;
    if (l.starts_with("$HOME")) {
      auto rest = l.substr(5);
      // $HOMEx/y names another variable, so it is refused rather than expanded to HOME followed by
      // x/y.
      if (!rest.empty() && rest.front() != '/') return {};
      // With HOME=/h, "$HOME/" becomes /h/, which keeps its trailing slash when normalised; hence
      // the two comparisons with home below.
      p = home().string() + std::string(rest);
    } else {
      p = std::string(l);
    }
    // A line naming HOME itself means the desktop has no such folder.
    if (!p.is_absolute() || p.lexically_normal() == home().lexically_normal() ||
        p.lexically_normal() == (home() / "").lexically_normal())
      return {};
    return p;
  }
  return {};
}

std::filesystem::path named(std::string_view key, const char* fallback) {
  auto p = from_user_dirs(key);
  return p.empty() ? home() / fallback : p;
}

}  // namespace

std::filesystem::path download_dir() { return named("XDG_DOWNLOAD_DIR", "Downloads"); }
std::filesystem::path documents_dir() { return named("XDG_DOCUMENTS_DIR", "Documents"); }
std::filesystem::path temp_dir() {
  if (const char* t = non_empty_env("TMPDIR")) return t;
  return "/tmp";
}

}  // namespace brenvik::platform
