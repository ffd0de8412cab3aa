// A sink that records what the engine reports, for assertions.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "brenvik/sync_core/sink.h"
#include "brenvik/sync_core/status.h"

// The recording callbacks and status_count take the mutex, so reports may come from another
// thread. Reading the vectors directly takes no lock, so do that only while nothing can report.
struct RecordingSink : brenvik::sync::SyncEventSink {
  std::mutex mutex;
  std::vector<brenvik::sync::SyncStatus> statuses;
  // One entry per call, with the tables in the order they were handed over.
  std::vector<std::pair<std::string, std::vector<std::string>>> changed;
  int auth_needed = 0;

  void on_status(const brenvik::sync::SyncStatus& s) override {
    std::lock_guard lock(mutex);
    statuses.push_back(s);
  }
  void on_changed(const std::string& shop, const std::vector<std::string>& tables) override {
    std::lock_guard lock(mutex);
    changed.emplace_back(shop, tables);
  }
  void on_auth_needed() override {
    std::lock_guard lock(mutex);
    ++auth_needed;
  }
  // Realtime reports are dropped, so they cannot be asserted through this sink.
  void on_realtime(const std::string&, const std::vector<std::string>&) override {}

  std::size_t status_count() {
    std::lock_guard lock(mutex);
    return statuses.size();
  }
};
