/*
 * Keeps the active user and that user's database pool as a pair, changed together under an
 * exclusive lock. Readers take a shared lock and get copies, but two separate reads may fall on
 * either side of a switch.
 */
#include "brenvik/sync_host/sync_host.h"

#include <mutex>

namespace brenvik::sync_host {

SyncHost::SyncHost(std::filesystem::path data_dir, std::optional<std::string> user, std::shared_ptr<db::Pool> pool,
                   db::PoolOptions pool_options)
    : data_dir_(std::move(data_dir)),
      pool_options_(std::move(pool_options)),
      user_(std::move(user)),
      pool_(std::move(pool)) {}

std::shared_ptr<db::Pool> SyncHost::pool() const {
  std::shared_lock lock(active_mutex_);
  return pool_;
}

std::optional<std::string> SyncHost::active_user() const {
  std::shared_lock lock(active_mutex_);
  return user_;
}

std::shared_ptr<db::Pool> SyncHost::swap_active(std::optional<std::string> user, std::shared_ptr<db::Pool> pool) {
  std::unique_lock lock(active_mutex_);
  user_ = std::move(user);
  // After the swap the parameter holds the old pool, which the caller must close.
  pool_.swap(pool);
  return pool;
}

std::shared_ptr<db::Pool> host_db_handle(const SyncHost& host) { return host.pool(); }

}  // namespace brenvik::sync_host
