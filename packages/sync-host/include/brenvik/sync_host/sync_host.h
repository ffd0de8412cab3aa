// SyncHost: the application's hold on the active user's shop database, and the switch between users.
//
// One SyncHost lives for the whole run as managed state. Its data directory never changes; the active
// user and the pool on that user's file change together, only in `db_use_user`. `host_db_handle`
// hands out a shared pool: a caller keeps working on the pool it got even when the database is switched
// meanwhile (the old pool is closed in the background once its lent connections are back).
// Every function may be called from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "brenvik/db/pool.h"
#include "brenvik/sync_host/manager_slot.h"

namespace brenvik::rt {
class Runtime;
}

namespace brenvik::sync_host {

inline constexpr std::string_view kLogTarget = "brenvik_sync_host::db";
inline constexpr std::string_view kActiveUserFile = "active_user";

class SyncHost {
 public:
  SyncHost(std::filesystem::path data_dir, std::optional<std::string> user, std::shared_ptr<db::Pool> pool,
           db::PoolOptions pool_options);

  const std::filesystem::path& data_dir() const { return data_dir_; }
  // The options every pool of this host is opened with.
  const db::PoolOptions& pool_options() const { return pool_options_; }

  std::shared_ptr<db::Pool> pool() const;
  std::optional<std::string> active_user() const;
  // Puts a new pair in place and gives back the previous pool.
  std::shared_ptr<db::Pool> swap_active(std::optional<std::string> user, std::shared_ptr<db::Pool> pool);

  ManagerSlot& manager_slot() { return slot_; }

 private:
  const std::filesystem::path data_dir_;
  const db::PoolOptions pool_options_;
  mutable std::shared_mutex active_mutex_;  // held only to copy or swap the pair below
  std::optional<std::string> user_;
  std::shared_ptr<db::Pool> pool_;
  ManagerSlot slot_;
};

// 1 to 128 characters, each an ASCII letter, digit, "-" or "_".
bool validate_user_id(std::string_view id);

// guest.db in the data directory without a user; users/<id>.db with one.
std::filesystem::path user_db_path(const std::filesystem::path& data_dir, const std::optional<std::string>& user);

// Opens the database of the user named in `active_user` (or the guest database). Changes a run that
// never closed it (killed) left in its log are copied in first: a full disk met there is thrown like
// any failure to open, anything else is logged and left to the later checkpoints. Throws
// std::runtime_error with the database layer's text when the pool cannot be opened.
std::shared_ptr<SyncHost> open_sync_database(const std::filesystem::path& data_dir,
                                             db::PoolOptions options = db::shop_pool_options());

// A clone of the active pool.
std::shared_ptr<db::Pool> host_db_handle(const SyncHost& host);

// Switches to `user_id`'s database: false when it is already the active one, true once switched.
// Stops and removes a configured sync engine first. The old pool is closed on the runtime's
// blocking pool. Throws std::runtime_error: "invalid user id", or the database layer's or the file
// system's text (the old database then stays active).
bool db_use_user(SyncHost& host, std::string_view user_id, rt::Runtime& runtime);

}  // namespace brenvik::sync_host
