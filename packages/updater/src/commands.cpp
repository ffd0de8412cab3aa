/*
 * Serves the update commands the pages call: look for a newer version, download its package,
 * install it, or do the last two in one go. A check keeps what the server announced in the shared
 * State under a number, the rid, and the later commands take address and signature from that
 * entry, not from the pages. The entry's file is set only after the downloaded package passed
 * verification, and an install refuses an entry without one. With an app present the commands run
 * as blocking work, off the calling thread.
 */
#include "brenvik/updater/commands.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "brenvik/http/address.h"
#include "brenvik/http/client.h"
#include "brenvik/ipc/command_table.h"
#include "brenvik/json/parse.h"
#include "brenvik/logging/log.h"
#include "brenvik/platform/private_folder.h"
#include "brenvik/runtime/runtime.h"
#include "brenvik/updater/install.h"
#include "brenvik/updater/signature.h"
#include "brenvik/updater/version.h"

namespace brenvik::updater {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLog = "brenvik_updater";
// 1 GiB. Verification reads the package into memory as a whole, so this bounds memory as well as
// disk.
constexpr std::uint64_t kMaxPackageBytes = 1ull << 30;
constexpr std::uint64_t kMaxAnswerBytes = 1 << 20;

struct Held {
  std::string version;
  std::string url;
  std::string signature;
  std::optional<fs::path> file;  // set once downloaded and verified
};

// One instance is shared by all the commands. `mutex` guards `held` and `next_rid` and is taken
// only for short map accesses; `work` stays locked for a whole download or install and is taken
// first. A check takes only `mutex`, so it can run during a download.
struct State {
  UpdaterSettings settings;
  std::mutex mutex;
  std::map<std::uint64_t, Held> held;
  std::uint64_t next_rid = 1;
  // One download or install at a time: a second one would race for the same folders.
  std::mutex work;
};

// The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

// There is no total time limit, because a large package on a slow line may take long; a transfer
// is given up for 60 seconds of silence instead. Redirects must keep the origin, since
// `update_address_allowed` only saw the first address.
http::Policy policy_for(const State& s, std::optional<std::uint64_t> max_body) {
  http::Policy p;
  p.schemes = {"http", "https"};
  p.max_redirects = 3;
  p.same_origin_redirects = true;
  p.max_body_bytes = max_body;
  p.limits.total = std::nullopt;
  p.limits.idle = std::chrono::seconds(60);
  p.ca_file = s.settings.ca_file;
  return p;
}

std::string read_whole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw UpdateError("The downloaded update could not be read.");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void verify_file(const State& s, const Held& h, const fs::path& file) {
  PublicKey key = parse_public_key(s.settings.pubkey);
  Signature sig = parse_signature(h.signature);
  verify_package(key, sig, read_whole(file), h.version, s.settings.current_version);
}

// Returns a copy, so a transfer or an install that takes minutes does not hold the mutex.
Held held_copy(State& s, std::uint64_t rid) {
  std::lock_guard lock(s.mutex);
  auto it = s.held.find(rid);
  if (it == s.held.end()) throw UpdateError("This update is no longer available; check again.");
  return it->second;
}

// A version that already failed its trial start here would fail again: only a newer one is offered.
bool not_newer_than_a_failed_one(const State& s, const std::string& version) {
  auto root = s.settings.install_root ? s.settings.install_root() : std::nullopt;
  if (!root) return false;
  auto failed = failed_version(*root);
  // With 0.1.42 on record, an offer of 0.1.42 compares as 0 and is held back, while 0.1.43
  // compares as 1 and passes. Texts that cannot be compared count as newer.
  if (!failed || compare_versions(version, *failed).value_or(1) > 0) return false;
  log::info(kLog, "version " + version + " is not offered: version " + *failed + " failed its first start here");
  return true;
}

// Returns null when there is nothing to offer: no endpoint, status 204, a version not above the
// running one, or one held back after a failed trial. Other obstacles throw.
ipc::Json check(State& s) {
  if (s.settings.endpoint.empty()) return nullptr;
  const std::string url = endpoint_for(s.settings.endpoint, s.settings.current_version);
  if (!update_address_allowed(url)) throw UpdateError("The update address is not allowed.");
  http::Request req;
  req.url = url;
  req.headers = {{"Accept", "application/json"}};
  auto res = http::Client::shared().perform(req, policy_for(s, kMaxAnswerBytes));
  if (!res.ok()) throw UpdateError("Could not reach the update server: " + res.error);
  if (res.status == 204) return nullptr;
  if (res.status != 200) throw UpdateError("The update server answered " + std::to_string(res.status) + ".");
  std::string error;
  auto answer = json::try_parse(res.body, &error);
  if (!answer || !answer->is_object()) throw UpdateError("The update server's answer is not valid: " + error);
  auto text = [&](const char* key, bool required) -> std::string {
    auto it = answer->find(key);
    if (it == answer->end() || it->is_null()) {
      if (required) throw UpdateError(std::string("The update server's answer lacks ") + key + ".");
      return {};
    }
    if (!it->is_string()) throw UpdateError(std::string("The update server's answer has a bad ") + key + ".");
    return it->get<std::string>();
  };
  Held h{text("version", true), text("url", true), text("signature", true), std::nullopt};
  // "v0.1.42" becomes "0.1.42": the version must later equal the one in the signed comment
  // character for character.
  if (!h.version.empty() && h.version.front() == 'v') h.version.erase(0, 1);
  auto order = compare_versions(h.version, s.settings.current_version);
  if (!order) throw UpdateError("The update server names a version that is not valid.");
  if (*order <= 0) return nullptr;
  if (not_newer_than_a_failed_one(s, h.version)) return nullptr;
  if (!update_address_allowed(h.url)) throw UpdateError("The update's address is not allowed.");
  // Filled before `h` is moved into the map. An optional field of the wrong type throws here,
  // before a rid is used up.
  ipc::Json out = {{"version", h.version},
                   {"currentVersion", s.settings.current_version},
                   {"date", text("pub_date", false)},
                   {"body", text("notes", false)}};
  std::lock_guard lock(s.mutex);
  const auto rid = s.next_rid++;
  s.held.emplace(rid, std::move(h));
  out["rid"] = rid;
  return out;
}

void download(State& s, std::uint64_t rid, ipc::Invoke& inv) {
  Held h = held_copy(s, rid);
  const fs::path dir = s.settings.download_dir();
  platform::make_private_folder(dir);
  const fs::path part = dir / ("update-" + std::to_string(::getpid()) + "-" + std::to_string(rid) + ".tar.part");
  std::error_code ec;
  // A leftover of the same name, such as one from an earlier process with the same pid, is removed
  // so that the download starts with a new file.
  fs::remove(part, ec);
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!out) throw UpdateError("Could not store the update.");
  auto report = [&](ipc::Json payload) {
    payload["rid"] = rid;
    if (inv.app) inv.app->emit_to(inv.window, kDownloadEvent, payload);
  };
  http::Stream stream;
  stream.on_head = [&](unsigned status, std::optional<std::uint64_t> length) -> std::optional<std::string> {
    if (status != 200) return "The update server answered " + std::to_string(status) + ".";
    report({{"event", "Started"}, {"contentLength", length ? ipc::Json(*length) : ipc::Json(nullptr)}});
    return std::nullopt;
  };
  stream.on_data = [&](std::string_view data) -> std::optional<std::string> {
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) return std::string("Could not store the update.");
    report({{"event", "Progress"}, {"chunkLength", data.size()}});
    return std::nullopt;
  };
  http::Request req;
  req.url = h.url;
  auto res = http::Client::shared().perform(req, policy_for(s, kMaxPackageBytes), stream);
  // Closing writes out what the stream still buffers, so the verification below reads the whole
  // file. If that last write fails, the shortened file does not match its signature.
  out.close();
  if (!res.ok()) {
    fs::remove(part, ec);
    // Texts returned by the callbacks above are full sentences already; only other failures get
    // the prefix.
    throw UpdateError(res.failure == http::Failure::stopped ? res.error : "The download failed: " + res.error);
  }
  try {
    verify_file(s, h, part);
  } catch (...) {
    fs::remove(part, ec);
    throw;
  }
  report({{"event", "Finished"}});
  // The lock was free during the transfer, so the entry is looked up again. Setting `file` is what
  // allows an install.
  std::lock_guard lock(s.mutex);
  if (auto it = s.held.find(rid); it != s.held.end()) it->second.file = part;
}

void install(State& s, std::uint64_t rid, ipc::Invoke& inv) {
  Held h = held_copy(s, rid);
  // If a later step throws, the entry and its file stay, so the install can be tried again without
  // a new download.
  if (!h.file) throw UpdateError("The update has not been downloaded.");
  auto root = s.settings.install_root();
  if (!root) throw UpdateError("Updates of this installation are managed by the system.");
  // The file sat on disk since its download: checked again right before it is unpacked.
  verify_file(s, h, *h.file);
  install_package(*root, *h.file, h.version, s.settings.current_version);
  std::error_code ec;
  fs::remove(*h.file, ec);
  // A `relaunch` that returns has not replaced this program, hence the error although the new
  // version is in place. Without an app or a relaunch hook the command just succeeds.
  if (inv.app && s.settings.relaunch) {
    s.settings.relaunch(*inv.app);
    throw UpdateError("Version " + h.version + " is installed, but Brenvik POS could not restart. Start it again.");
  }
}

// Wraps a command's work: an UpdateError is logged with the command's name and passed on with its
// text as a plain runtime_error; other exceptions go through untouched.
void add(ipc::CommandTable& table, const char* name, std::shared_ptr<State> state,
         std::function<ipc::Json(State&, ipc::Invoke&)> work) {
  table.add_async(name, [state, work](ipc::Invoke inv) {
    ipc::CommandTable::Body body = [state, work](ipc::Invoke& call) -> ipc::Json {
      try {
        return work(*state, call);
      } catch (const UpdateError& e) {
        log::warn(kLog, std::string(call.command) + ": " + e.what());
        throw std::runtime_error(e.what());
      }
    };
    if (!inv.app) {
      ipc::answer_with(inv, body);
      return;
    }
    // The call's object expression is evaluated before its arguments (C++17), so `inv.app` is read
    // before `inv` is moved into the lambda.
    inv.app->runtime().spawn_blocking(
        [inv = std::move(inv), body = std::move(body)]() mutable { ipc::answer_with(inv, body); });
  });
}

std::string machine_arch() {
  utsname u{};
  if (::uname(&u) != 0) return "x86_64";
  std::string m = u.machine;
  if (m == "arm64") return "aarch64";
  return m;
}

}  // namespace

// On an x86_64 machine running 0.1.42, "{{target}}/{{arch}}/{{current_version}}" becomes
// "linux/x86_64/0.1.42". Text without placeholders comes back unchanged.
std::string endpoint_for(const std::string& endpoint, const std::string& current_version) {
  std::string url = replace_all(endpoint, "{{target}}", "linux");
  url = replace_all(std::move(url), "{{arch}}", machine_arch());
  return replace_all(std::move(url), "{{current_version}}", current_version);
}

// https is accepted for any non-empty host; plain http only for a loopback host whose
// `host_as_written` flag is set.
bool update_address_allowed(const std::string& url) {
  auto origin = http::origin_of(url);
  if (!origin || origin->host.empty()) return false;
  if (origin->scheme == "https") return true;
  return origin->scheme == "http" && origin->host_as_written && http::is_loopback_host(origin->host);
}

// Matches the names `download` gives its files, whatever pid they carry, so it must not run while
// a download is under way: that one would lose its file. A missing folder leaves nothing to do.
void remove_abandoned_downloads(const fs::path& download_dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(download_dir, ec)) {
    const std::string name = entry.path().filename().string();
    std::error_code kind;
    if (!name.starts_with("update-") || !name.ends_with(".tar.part") || !entry.is_regular_file(kind) ||
        entry.is_symlink(kind))
      continue;
    std::error_code removed;
    fs::remove(entry.path(), removed);
    if (removed) log::warn(kLog, "an abandoned update download " + name + " could not be removed: " + removed.message());
    else log::info(kLog, "removed the abandoned update download " + name);
  }
}

void register_updater_commands(ipc::CommandTable& table, UpdaterSettings settings) {
  auto state = std::make_shared<State>();
  state->settings = std::move(settings);
  add(table, "plugin:updater|check", state, [](State& s, ipc::Invoke&) { return check(s); });
  add(table, "plugin:updater|download", state, [](State& s, ipc::Invoke& inv) -> ipc::Json {
    auto rid = ipc::arg<std::uint64_t>(inv, "rid");
    std::lock_guard work(s.work);
    download(s, rid, inv);
    return nullptr;
  });
  add(table, "plugin:updater|install", state, [](State& s, ipc::Invoke& inv) -> ipc::Json {
    auto rid = ipc::arg<std::uint64_t>(inv, "rid");
    std::lock_guard work(s.work);
    install(s, rid, inv);
    return nullptr;
  });
  // One lock spans both steps, so no other download or install can come between them.
  add(table, "plugin:updater|download_and_install", state, [](State& s, ipc::Invoke& inv) -> ipc::Json {
    auto rid = ipc::arg<std::uint64_t>(inv, "rid");
    std::lock_guard work(s.work);
    download(s, rid, inv);
    install(s, rid, inv);
    return nullptr;
  });
}

}  // namespace brenvik::updater
