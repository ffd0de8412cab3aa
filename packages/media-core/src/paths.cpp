/*
 * Maps media keys to files under one root folder, turns file paths into URLs, and decides which
 * paths may be served or deleted. A key is hashed first, and the hash then names both the final
 * and the temporary file. Request paths and stored paths each pass their own confinement check,
 * and both rest on the same component-wise containment test; deletion goes through the stored-path
 * check.
 */
#include "brenvik/media_core/paths.h"

#include <openssl/evp.h>

#include <algorithm>
#include <system_error>

namespace brenvik::media {

// The first two hash characters become a subfolder, which spreads the files out: an image hash
// starting "ab12" lands in images/ab/ab12….webp. The extension follows the video flag, not the
// content.
fs::path final_file_path(const fs::path& root, std::string_view hash, bool video) {
  std::string name(hash);
  name += video ? ".mp4" : ".webp";
  return root / (video ? "videos" : "images") / std::string(hash.substr(0, 2)) / name;
}

fs::path temp_file_path(const fs::path& root, std::string_view hash) {
  return root / "temp" / (std::string(hash) + ".tmp");
}

std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned i = 0; i < len; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

namespace {

// Compares whole components, so /media-old is not under /media, while a path equal to the root is.
bool is_under(const fs::path& root, const fs::path& p) {
  auto r = root.begin(), re = root.end();
  auto i = p.begin(), ie = p.end();
  for (; r != re; ++r, ++i) {
    if (r->empty()) continue;  // a trailing "/" of the root
    if (i == ie || *i != *r) return false;
  }
  return true;
}

std::string percent_encode_path(const std::string& text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a negative char would break isalnum and the table lookups. A space
  // becomes %20.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string file_url_for_path(const std::optional<std::string>& base, const fs::path& root, const fs::path& path) {
  if (!base) {
    if (path.is_absolute()) return "file://" + percent_encode_path(path.generic_string());
    return "file://" + path.string();
  }
  fs::path rel = is_under(root, path) ? path.lexically_relative(root) : path;
  std::string text = rel.generic_string();
  std::replace(text.begin(), text.end(), '\\', '/');
  std::string b = *base;
  while (!b.empty() && b.back() == '/') b.pop_back();
  // Slashes are stripped on both sides of the join, so exactly one stands between base and path.
  std::size_t start = text.find_first_not_of('/');
  text = start == std::string::npos ? std::string() : text.substr(start);
  return b + "/" + text;
}

std::string local_url(const std::optional<std::string>& base, const fs::path& root, const fs::path& path,
                      const std::optional<std::int64_t>& version) {
  std::string url = file_url_for_path(base, root, path);
  // The version makes a replaced file's URL differ although its path stays the same.
  if (version) url += "?v=" + std::to_string(*version);
  return url;
}

std::optional<fs::path> confine_request_path(const fs::path& root, std::string_view relative) {
  if (relative.empty()) return std::nullopt;
  std::size_t pos = 0;
  while (true) {
    std::size_t end = relative.find('/', pos);
    std::string_view seg = relative.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Leading, doubled and trailing slashes each give an empty segment, so "/a", "a//b" and "a/"
    // are all refused.
    if (seg.empty() || seg == "." || seg == ".." || seg.find('\\') != std::string_view::npos ||
        seg.find('\0') != std::string_view::npos)
      return std::nullopt;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  std::error_code ec;
  fs::path real_root = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  // Resolving links catches a link inside the root that leads out of it. A missing file fails here
  // too.
  fs::path real = fs::canonical(root / fs::path(std::string(relative)), ec);
  if (ec || !is_under(real_root, real)) return std::nullopt;
  return real;
}

std::optional<fs::path> confine_stored_path(const fs::path& root, const fs::path& stored) {
  if (!stored.is_absolute() || !is_under(root, stored) || stored == root) return std::nullopt;
  for (const auto& part : stored) {
    std::string s = part.string();
    if (s == "." || s == ".." || s.find('\\') != std::string::npos) return std::nullopt;
  }
  std::error_code ec;
  fs::path real_root = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  // Only the parent is resolved. The last name stays as it is, so deletion hits a link itself and
  // not its target, and the file need not exist.
  fs::path real_parent = fs::canonical(stored.parent_path(), ec);
  if (ec || !is_under(real_root, real_parent)) return std::nullopt;
  return real_parent / stored.filename();
}

bool remove_media_file(const fs::path& root, const fs::path& stored) {
  auto safe = confine_stored_path(root, stored);
  if (!safe) return false;
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder can be removed but a real folder
  // is refused.
  if (fs::is_directory(fs::symlink_status(*safe, ec))) return false;
  return fs::remove(*safe, ec);
}

}  // namespace brenvik::media
