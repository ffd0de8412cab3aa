/*
 * Writes a file for a window, but only directly inside a few known folders. The command decodes
 * the Base64 data, turns the path and optional folder name into a target checked against the scope
 * fetched for that call, then writes a temporary file and renames it over the target. Refusals and
 * failures leave the command body as exceptions.
 */
#include "brenvik/desktop_core/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "brenvik/ipc/command_table.h"
#include "brenvik/platform/app_dirs.h"
#include "brenvik/platform/user_folders.h"
#include "brenvik/runtime/runtime.h"

namespace brenvik::desktop_core {
namespace fs = std::filesystem;
namespace {

constexpr const char* kRefused = "Not allowed to write this file";

// Every segment after the leading "/" is a real name.
bool plain_absolute(std::string_view p) {
  if (p.size() < 2 || p.front() != '/') return false;
  for (unsigned char c : p)
    if (c < 0x20 || c == 0x7F || c == '\\') return false;
  // Running while start equals the size catches a trailing slash: for "/a/" the second round
  // starts at 3, finds an empty segment and refuses the path.
  std::size_t start = 1;
  while (start <= p.size()) {
    auto end = p.find('/', start);
    if (end == std::string_view::npos) end = p.size();
    auto seg = p.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    start = end + 1;
  }
  return true;
}

// The added "/" lets one name go through the segment checks above, which refuse "." and "..".
bool plain_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && plain_absolute("/" + std::string(name));
}

// Resolves symbolic links, so the path must exist; a missing folder gives nullopt.
std::optional<fs::path> canonical_or_none(const fs::path& p) {
  std::error_code ec;
  auto c = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return c;
}

// Four characters carry three bytes, less one for each "=": "TQ==" has the values 19 and 16,
// giving the single byte 77, "M".
std::vector<unsigned char> base64_decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) throw std::runtime_error("data is not Base64");
  std::vector<unsigned char> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::array<int, 4> v{};
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      // Padding counts only in the last two places of the final group; once one is seen, any other
      // character after it is refused.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
        v[k] = 0;
        continue;
      }
      if (pad > 0 || (v[k] = value(c)) < 0) throw std::runtime_error("data is not Base64");
    }
    unsigned n = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    out.push_back(static_cast<unsigned char>(n >> 16));
    if (pad < 2) out.push_back(static_cast<unsigned char>(n >> 8));
    if (pad < 1) out.push_back(static_cast<unsigned char>(n));
  }
  return out;
}

void write_replacing(const fs::path& target, const std::vector<unsigned char>& bytes) {
  // The temporary file sits beside the target because rename cannot cross file systems. mkostemp
  // fills in the X's in place, so temp then holds the real name.
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::string("Couldn't write the file: ") + std::strerror(errno));
  std::size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = errno ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Closing can report a delayed write error, so it must succeed before the rename; an earlier
  // error is kept.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    throw std::runtime_error(std::string("Couldn't write the file: ") + std::strerror(err));
  }
}

}  // namespace

WriteScope default_write_scope() {
  WriteScope s{platform::download_dir(), platform::documents_dir(), platform::temp_dir(), {}};
  s.app_folders = {platform::data_dir(), platform::cache_dir(), platform::cache_dir() / "logs"};
  return s;
}

// Only the parent is resolved, since the file itself need not exist yet. If the last name is a
// symbolic link, the later rename replaces the link, not the file it points to.
std::optional<fs::path> scoped_write_target(const WriteScope& scope, std::string_view path) {
  if (!plain_absolute(path)) return std::nullopt;
  fs::path p{std::string(path)};
  auto folder = canonical_or_none(p.parent_path());
  if (!folder) return std::nullopt;
  std::vector<fs::path> allowed{scope.downloads, scope.documents, scope.temp};
  allowed.insert(allowed.end(), scope.app_folders.begin(), scope.app_folders.end());
  // Folders must be equal, not merely nested: a file in a subfolder is refused unless that
  // subfolder is listed itself, as the cache's "logs" is.
  for (const auto& a : allowed) {
    if (a.empty()) continue;
    if (auto c = canonical_or_none(a); c && *c == *folder) return *folder / p.filename();
  }
  return std::nullopt;
}

void register_file_write_commands(ipc::CommandTable& table, std::function<WriteScope()> scope_of) {
  table.add_async("plugin:fs|write_file", [scope_of = std::move(scope_of)](ipc::Invoke inv) {
    ipc::CommandTable::Body body = [scope_of](ipc::Invoke& call) -> ipc::Json {
      auto path = ipc::arg<std::string>(call, "path");
      auto base = ipc::arg<std::optional<std::string>>(call, "baseDir");
      auto bytes = base64_decode(ipc::arg<std::string>(call, "data"));
      WriteScope scope = scope_of();
      if (base) {
        fs::path folder;
        if (*base == "Download") folder = scope.downloads;
        else if (*base == "Document") folder = scope.documents;
        else if (*base == "Temp") folder = scope.temp;
        // An unknown folder name leaves the folder empty and ends here too.
        if (folder.empty() || !plain_name(path)) throw std::runtime_error(kRefused);
        std::error_code ec;
        // The error is dropped because a folder that still doesn't exist fails the scope check
        // below.
        fs::create_directories(folder, ec);
        path = (folder / path).string();
      }
      auto target = scoped_write_target(scope, path);
      if (!target) throw std::runtime_error(kRefused);
      write_replacing(*target, bytes);
      return target->string();
    };
    if (!inv.app) {
      ipc::answer_with(inv, body);
      return;
    }
    inv.app->runtime().spawn_blocking(
        [inv = std::move(inv), body = std::move(body)]() mutable { ipc::answer_with(inv, body); });
  });
}

}  // namespace brenvik::desktop_core
