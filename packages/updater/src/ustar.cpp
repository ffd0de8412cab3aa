/*
 * Unpacks a ustar archive into a folder, reading it front to back in 512-byte headers, each
 * followed by its entry's data. A header's magic and checksum are checked before its fields are
 * used, and its name becomes a relative path before that entry touches the disk. File data comes
 * from the same stream as the headers, so after each file the stream has to stand exactly at the
 * next header. Plain files and folders are accepted; another kind of entry, or a malformed one,
 * ends the run with an UpdateError and leaves what was already unpacked for the caller to deal
 * with.
 */
#include "brenvik/updater/ustar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "brenvik/updater/signature.h"

namespace brenvik::updater {
namespace {

constexpr std::size_t kBlock = 512;

// A header field that fills its whole width carries no terminating NUL, so the length is capped at
// `n`.
std::string field(const char* p, std::size_t n) { return std::string(p, strnlen(p, n)); }

// Reads leading spaces, then octal digits, then nothing but spaces or NULs up to the field's end;
// "0000644" gives 420. A field without a digit is refused rather than read as 0.
std::uint64_t octal(const char* p, std::size_t n, const std::string& what) {
  std::uint64_t value = 0;
  std::size_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  bool any = false;
  for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i) {
    // Below 2^60 the next step, times 8 plus at most 7, stays below 2^63, so the value can neither
    // wrap nor turn negative as a signed 64-bit offset.
    if (value >> 60) throw UpdateError("The update package has a bad " + what + " field.");
    value = value * 8 + static_cast<std::uint64_t>(p[i] - '0');
    any = true;
  }
  for (; i < n; ++i)
    if (p[i] != ' ' && p[i] != '\0') throw UpdateError("The update package has a bad " + what + " field.");
  if (!any) throw UpdateError("The update package has a bad " + what + " field.");
  return value;
}

// The entry's path inside the folder, with "." steps dropped; refuses what could leave it.
std::filesystem::path safe_relative(const std::string& name) {
  if (name.empty() || name.front() == '/') throw UpdateError("The update package holds an absolute path: " + name);
  std::filesystem::path out;
  std::size_t start = 0;
  // Walks the name step by step: "./a//b/" gives a/b, and "./" gives an empty path, which the
  // caller takes for a folder but not for a file.
  while (start <= name.size()) {
    auto end = name.find('/', start);
    std::string step = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Refused wherever it stands, even in "a/../b", which would stay inside.
    if (step == "..") throw UpdateError("The update package holds a path leaving its folder: " + name);
    if (!step.empty() && step != ".") out /= step;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Expects `in` at the first data byte and consumes exactly `size` bytes; the padding after them is
// left to the caller.
void write_file(const std::filesystem::path& target, std::ifstream& in, std::uint64_t size, mode_t mode,
                const std::string& name) {
  // O_EXCL makes a second entry of the same name fail instead of overwriting the first, and
  // O_NOFOLLOW refuses a link in the last step of the path.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) throw UpdateError("The update package could not be unpacked (" + name + "): " + std::strerror(errno));
  std::vector<char> buf(64 * 1024);
  std::uint64_t left = size;
  bool ok = true;
  while (left > 0 && ok) {
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
    if (!in.read(buf.data(), static_cast<std::streamsize>(n))) {
      ::close(fd);
      throw UpdateError("The update package is cut short.");
    }
    std::size_t done = 0;
    // A write may take fewer bytes than asked or be interrupted by a signal, so it resumes at
    // `done` until the chunk is out.
    while (done < n) {
      auto w = ::write(fd, buf.data() + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += static_cast<std::size_t>(w);
    }
    left -= n;
  }
  // Flushing before success is reported lets an error that shows up only on write-back still fail
  // the unpacking.
  if (!ok || ::fsync(fd) != 0) {
    ::close(fd);
    throw UpdateError("The update package could not be unpacked (" + name + "): " + std::strerror(errno));
  }
  ::close(fd);
  // The creation mask may have cut the mode; the package's own (without set-id bits) holds.
  ::chmod(target.c_str(), mode);
}

}  // namespace

void extract_ustar(const std::filesystem::path& archive, const std::filesystem::path& dest) {
  std::ifstream in(archive, std::ios::binary);
  if (!in) throw UpdateError("The update package could not be read.");
  std::array<char, kBlock> h{};
  bool ended = false;
  while (in.read(h.data(), kBlock)) {
    // A single all-zero block counts as the end mark, and nothing after it is read.
    if (std::all_of(h.begin(), h.end(), [](char c) { return c == 0; })) {
      ended = true;
      break;
    }
    if (std::memcmp(h.data() + 257, "ustar", 5) != 0) throw UpdateError("The update package is not a tar archive.");
    std::uint64_t sum = 0;
    // The checksum is taken with its own eight bytes counted as spaces and the other bytes as
    // unsigned, whatever the sign of char.
    for (std::size_t i = 0; i < kBlock; ++i)
      sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
    if (octal(h.data() + 148, 8, "checksum") != sum) throw UpdateError("The update package has a bad checksum.");
    std::string name = field(h.data(), 100);
    std::string prefix = field(h.data() + 345, 155);
    // A long path is split over two fields: prefix "a/b" and name "c" give "a/b/c".
    if (!prefix.empty()) name = prefix + "/" + name;
    const char type = h[156];
    const std::uint64_t size = octal(h.data() + 124, 12, "size");
    // The mask drops set-id and sticky bits and write access for group and others: 0666 becomes
    // 0644.
    const auto mode = static_cast<mode_t>(octal(h.data() + 100, 8, "mode") & 0755);
    const std::filesystem::path rel = safe_relative(name);
    if (type == '0' || type == '\0') {
      if (rel.empty()) throw UpdateError("The update package holds a file without a name.");
      // A folder the archive lists only by its files; nothing in `dest` is a link, so none is followed.
      std::filesystem::create_directories((dest / rel).parent_path());
      write_file(dest / rel, in, size, mode | 0400, name);
      // Data is padded to whole blocks: 1000 bytes leave 24 to skip, while 1024 leave none thanks
      // to the outer modulo.
      std::uint64_t pad = (kBlock - size % kBlock) % kBlock;
      in.seekg(static_cast<std::streamoff>(pad), std::ios::cur);
    } else if (type == '5') {
      // An empty path stands for `dest` itself, so nothing is made for it. Unlike the file branch,
      // mkdir makes one level only, so a folder listed before its parent exists is refused.
      if (!rel.empty() && ::mkdir((dest / rel).c_str(), 0755) != 0 && errno != EEXIST)
        throw UpdateError("The update package could not be unpacked (" + name + "): " + std::strerror(errno));
      // An existing entry must be a folder this archive made, not a file of the same name.
      struct stat st {};
      if (::lstat((dest / rel).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw UpdateError("The update package holds a folder over a file: " + name);
    } else if (type == '1' || type == '2') {
      throw UpdateError("The update package holds a link: " + name);
    } else if (type == '3' || type == '4' || type == '6') {
      throw UpdateError("The update package holds a device or pipe: " + name);
    } else {
      throw UpdateError("The update package holds an entry of an unknown kind: " + name);
    }
  }
  // Reached without the end mark when the stream runs out between entries or inside a header.
  if (!ended) throw UpdateError("The update package is cut short.");
}

}  // namespace brenvik::updater
