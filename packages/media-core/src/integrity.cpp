/*
 * Compares the 'cached' rows with the disk: a file whose size cannot be read makes its row stale,
 * an empty one makes it corrupted and is removed. The rows are read in full first, so no query is
 * open while the loop writes to the same table. The media index is reloaded at the end if either
 * kind was found.
 */
#include "brenvik/media_core/integrity.h"

#include <system_error>
#include <vector>

#include "brenvik/media_core/paths.h"

namespace brenvik::media {

IntegrityReport verify_cache_integrity(MediaStore& store) {
  struct Row {
    std::int64_t id;
    std::string local_path;
  };
  auto rows = store.db().run([](sqlite3* db) {
    std::vector<Row> out;
    Stmt s(db, "SELECT id, local_path FROM media_cache WHERE status = 'cached'");
    while (s.step()) out.push_back({s.int64(0), s.text(1)});
    return out;
  });

  IntegrityReport report;
  report.checked = static_cast<std::int64_t>(rows.size());
  for (const auto& row : rows) {
    std::error_code ec;
    auto size = std::filesystem::file_size(row.local_path, ec);  // follows symbolic links
    // Any error counts as missing, not just absence.
    if (ec) {
      ++report.missing;
      try {
        mark_media_stale(store.db(), row.id);
      } catch (const std::exception&) {
        // counted all the same; the next check sees the row again
      }
    } else if (size == 0) {
      ++report.corrupted;
      try {
        store.db().run([&](sqlite3* db) {
          Stmt(db,
               "UPDATE media_cache SET status = 'corrupted', corruption_count = corruption_count + 1 WHERE id = ?")
              .bind(1, row.id)
              .run();
        });
      } catch (const std::exception&) {
      }
      // Runs even if the update failed; the row then stays 'cached', and once the file is gone the
      // next check counts it as missing.
      remove_media_file(store.media_root(), row.local_path);
    }
  }
  if (report.missing + report.corrupted > 0) reload_media_index(store);
  return report;
}

Json to_json(const IntegrityReport& r) {
  Json j = Json::object();
  j["checked"] = r.checked;
  j["missing"] = r.missing;
  j["corrupted"] = r.corrupted;
  j["repaired"] = r.repaired;
  return j;
}

}  // namespace brenvik::media
