#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "brenvik/db/error.h"
#include "brenvik/logging/log.h"
#include "brenvik/runtime/runtime.h"
#include "brenvik/sync_host/setup.h"
#include "brenvik/sync_host/sync_host.h"
#include "brenvik/sync_host/text.h"

namespace brenvik::sync_host {
namespace {

std::optional<std::string> read_active_user(const std::filesystem::path& data_dir) {
  std::ifstream in(data_dir / kActiveUserFile, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  if (!in.good() && !in.eof()) return std::nullopt;
  if (!is_valid_utf8(s)) return std::nullopt;
  auto id = trim_unicode_space(s);
  if (!validate_user_id(id)) return std::nullopt;
  return std::string(id);
}

// The file is replaced whole: written beside it under a name of its own, then renamed over it, so a
// crash or a full disk never leaves a half-written id behind.
void write_active_user(const std::filesystem::path& data_dir, std::string_view id) {
  std::random_device rd;
  auto tmp = data_dir / ("." + std::string(kActiveUserFile) + "." + std::to_string(rd()) + ".tmp");
  auto fail = [&](int err) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    throw std::runtime_error(std::generic_category().message(err));
  };
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) fail(errno);
  bool written = std::fwrite(id.data(), 1, id.size(), f) == id.size();
  int err = errno;
  if (std::fclose(f) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written) fail(err);
  std::error_code ec;
  std::filesystem::rename(tmp, data_dir / kActiveUserFile, ec);
  if (ec) fail(ec.value());
}

// Most problems show when the database is opened, but a folder that cannot be made for want of room
// would show there only as "unable to open database file": that one is said as it is.
void create_parent(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec == std::errc::no_space_on_device || ec == std::error_condition(EDQUOT, std::generic_category()))
    throw std::filesystem::filesystem_error("cannot make the folder", file.parent_path(), ec);
}

// Whether the last run left its log (-wal) with changes in it: a run that was killed, or lost its
// power, never closed the database, and closing is what copies the log in and removes it.
bool left_a_log(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file.string() + "-wal", ec);
  return !ec && size > 0;
}

// The last run's changes still in its log are copied into the database file now, while the start
// can tell the person that the disk is full and end: left to later, the copy or the page's first
// write met the full disk where the page could only show a database error. Any other failure is
// left, as before, to the checkpoints that follow.
void finish_the_last_runs_log(db::Pool& pool) {
  try {
    db::Lease lease = pool.acquire();
    lease->run([](sqlite3* db) {
      int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
      if (rc != SQLITE_OK && rc != SQLITE_BUSY) throw db::DbError::from(db, rc);
    });
  } catch (const std::exception& e) {
    if (is_disk_full(e)) throw;
    log::warn(kLogTarget, std::string("local db: the last run's log was not copied in: ") + e.what());
  }
}

}  // namespace

bool validate_user_id(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::filesystem::path user_db_path(const std::filesystem::path& data_dir, const std::optional<std::string>& user) {
  if (!user) return data_dir / "guest.db";
  return data_dir / "users" / (*user + ".db");
}

std::shared_ptr<SyncHost> open_sync_database(const std::filesystem::path& data_dir, db::PoolOptions options) {
  auto user = read_active_user(data_dir);
  auto path = user_db_path(data_dir, user);
  log::info(kLogTarget, "local db: opening " + path.string());
  create_parent(path);
  const bool unclean_stop = left_a_log(path);
  auto pool = db::Pool::open(path, options);
  if (unclean_stop) {
    try {
      finish_the_last_runs_log(*pool);
    } catch (...) {
      pool->close();
      throw;
    }
  }
  return std::make_shared<SyncHost>(data_dir, std::move(user), std::move(pool), std::move(options));
}

bool db_use_user(SyncHost& host, std::string_view user_id, rt::Runtime& runtime) {
  if (!validate_user_id(user_id)) throw std::runtime_error("invalid user id");
  if (host.active_user() == user_id) return false;

  std::shared_ptr<db::Pool> previous;
  {
    ManagerSlot& slot = host.manager_slot();
    // Held until the new database is in place: a sync_configure waiting here then builds its engine
    // on the new user's database, never on the old one.
    std::lock_guard slot_lock(slot.mutex);
    if (auto manager = std::move(slot.manager)) manager->stop();
    slot.manager.reset();

    std::string id(user_id);
    auto path = user_db_path(host.data_dir(), id);
    log::info(kLogTarget, "local db: switching to " + path.string());
    create_parent(path);
    auto pool = db::Pool::open(path, host.pool_options());
    try {
      write_active_user(host.data_dir(), id);
    } catch (...) {
      pool->close();
      throw;
    }
    previous = host.swap_active(std::move(id), std::move(pool));
  }
  // Statements still running on the old database finish there; the close waits for them.
  runtime.spawn_blocking([previous] { previous->close(); });
  return true;
}

}  // namespace brenvik::sync_host
