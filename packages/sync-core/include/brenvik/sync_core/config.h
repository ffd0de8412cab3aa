// SyncConfig: what the pages hand to sync_configure, and its reading from the call's JSON.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace brenvik::sync {

struct SyncConfig {
  std::string api_base_url;
  std::vector<std::string> core_tables;
  std::vector<std::string> catalog_tables;
};

// An object with the string "apiBaseUrl" and the string arrays "coreTables" and "catalogTables"
// (other keys ignored), or an array of the three in that order. Throws std::invalid_argument with
// the reason ("missing field `coreTables`", "invalid type: ...").
SyncConfig parse_sync_config(const nlohmann::json& value);

}  // namespace brenvik::sync
