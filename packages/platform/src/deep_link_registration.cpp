/*
 * Registers the program as a link handler by writing two files: the desktop entry, then the
 * mimeapps.list that names it. Both go through write_replacing, so a reader finds either the old
 * or the new text. The list is read and edited in memory by with_default before it is written
 * back.
 */
#include "brenvik/platform/deep_link_registration.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "brenvik/platform/executable.h"

namespace brenvik::platform {
namespace {

// A relative path in the variable is ignored in favour of HOME, since it would depend on the
// working directory.
std::optional<std::filesystem::path> xdg_home(const char* var, const char* home_suffix) {
  if (const char* v = std::getenv(var); v && *v && std::filesystem::path(v).is_absolute()) return std::filesystem::path(v);
  if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / home_suffix;
  return std::nullopt;
}

// The program as one argument of Exec: quoted, with the characters the desktop entry format reserves
// inside quotes escaped, then the whole value escaped once more as a desktop entry string.
std::string exec_argument(const std::string& program) {
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    // A single % would start a field code such as %u, so a literal one is doubled.
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  std::string out;
  // Second level of escaping: /a$b first becomes "/a\$b" and then "/a\\$b", quotes included.
  for (char c : quoted) {
    if (c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Writes a temporary file beside the target and renames it over the target. Being in the same
// folder keeps the rename within one file system, where it replaces the old file in one step. On
// failure the old file stays as it was.
bool write_replacing(const std::filesystem::path& file, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return false;
  std::random_device rd;
  auto tmp = file.parent_path() / ("." + file.filename().string() + "." + std::to_string(rd()) + ".tmp");
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushed before the check so that a full disk shows up here, before the rename.
    out.flush();
    if (!out) {
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

// mimeapps.list with `key=value` set in [Default Applications]; every other line kept as it was.
std::string with_default(const std::string& old, const std::string& key, const std::string& value) {
  std::vector<std::string> lines;
  std::istringstream in(old);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string section = "[Default Applications]";
  const std::string entry = key + "=" + value;
  bool in_section = false, done = false;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    bool header = !line.empty() && line.front() == '[';
    if (header && in_section && !done) {  // the section ends without the key: add it at its end
      out.push_back(entry);
      done = true;
    }
    if (header) in_section = line == section;
    // The first line with this key is replaced where it stands and later duplicates in the section
    // are dropped. The same key under another header, such as [Added Associations], is left alone.
    if (in_section && !header && line.rfind(key + "=", 0) == 0) {
      if (!done) out.push_back(entry);
      done = true;
      continue;
    }
    out.push_back(line);
  }
  // Reached when the file ends inside the section without the key, or has no such section; only
  // then are a header and a separating blank line needed.
  if (!done) {
    if (!in_section) {
      if (!out.empty() && !out.back().empty()) out.push_back("");
      out.push_back(section);
    }
    out.push_back(entry);
  }
  std::string text;
  for (const auto& l : out) text += l + "\n";
  return text;
}

}  // namespace

bool register_deep_link_scheme(std::string_view scheme) {
  auto program = executable_path();
  if (!program) return false;
  return register_deep_link_scheme(scheme, *program);
}

bool register_deep_link_scheme(std::string_view scheme, const std::filesystem::path& program) {
  try {
    auto data_home = xdg_home("XDG_DATA_HOME", ".local/share");
    auto config_home = xdg_home("XDG_CONFIG_HOME", ".config");
    if (!data_home || !config_home) return false;
    const std::string desktop_id = std::string(kAppIdentifier) + ".desktop";
    const std::string mime = "x-scheme-handler/" + std::string(scheme);

    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Brenvik POS\n"
                        "Exec=" + exec_argument(program.string()) + " %u\n"
                        "Terminal=false\n"
                        "NoDisplay=true\n"
                        "MimeType=" + mime + ";\n";
    // The entry goes first, so the list is not changed to name an entry that could not be written.
    if (!write_replacing(*data_home / "applications" / desktop_id, entry)) return false;

    auto list = *config_home / "mimeapps.list";
    std::string old;
    {
      std::error_code ec;
      if (std::filesystem::exists(list, ec)) {
        std::ifstream in(list, std::ios::binary);
        // A list that exists but cannot be opened ends the call; going on with empty text would
        // replace the person's other defaults.
        if (!in) return false;
        std::ostringstream s;
        s << in.rdbuf();
        old = s.str();
      }
    }
    return write_replacing(list, with_default(old, mime, desktop_id));
  } catch (...) {
    // Exceptions from paths, strings or streams become false here, which keeps the promise not to
    // throw.
    return false;
  }
}

}  // namespace brenvik::platform
