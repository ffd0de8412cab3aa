// The local product catalog: `hydrate_catalog` creates what is missing of its schema and, the first
// time for a database, loads the four seed files in one transaction and writes the seed lock.
//
// Seed files live in the folder `assets` beside the executable:
//   normalized_parent_categories.ndjson, normalized_subcategories.ndjson, normalized_brands.ndjson,
//   normalized_products.ndjson
// `hydrate_catalog` blocks its caller (it acquires pooled connections); run it on a task or a
// blocking thread. It throws std::runtime_error with the text the page receives.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "brenvik/db/pool.h"
#include "brenvik/ipc/command_table.h"

namespace brenvik::catalog {

inline constexpr const char* kSeedLockKey = "catalog_v1";

void hydrate_catalog(const std::shared_ptr<db::Pool>& pool, const std::filesystem::path& assets_dir);

// Registers the command `hydrate_catalog` (injected `host`); its seed files come from `assets_dir`,
// or, without one, from the folder `assets` beside the executable.
void register_catalog_commands(ipc::CommandTable& table, std::optional<std::filesystem::path> assets_dir = {});

}  // namespace brenvik::catalog
