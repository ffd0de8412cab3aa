/*
 * Exposes catalog seeding as a command that picks the seed folder, takes the database from the
 * host and answers null when done.
 */
#include "brenvik/catalog/catalog.h"
#include "brenvik/platform/executable.h"
#include "brenvik/sync_host/sync_host.h"

namespace brenvik::catalog {

void register_catalog_commands(ipc::CommandTable& table, std::optional<std::filesystem::path> assets_dir) {
  // The folder is captured by value because the handler outlives this registration call; the
  // fallback is looked up on each invocation.
  table.add("hydrate_catalog", ipc::Runs::Task, [assets_dir](ipc::Invoke& inv) {
    auto host = ipc::state<sync_host::SyncHost>(inv, "host");
    std::filesystem::path assets;
    if (assets_dir) {
      assets = *assets_dir;
    } else {
      auto dir = platform::resource_dir();
      if (!dir) throw std::runtime_error("cannot determine the folder of the running program");
      assets = *dir / "assets";
    }
    hydrate_catalog(sync_host::host_db_handle(*host), assets);
    return ipc::Json(nullptr);
  });
}

}  // namespace brenvik::catalog
