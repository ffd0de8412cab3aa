#pragma once

#include <sqlite3.h>

#include <chrono>
#include <optional>

namespace brenvik::db::detail {

// The pause before the next try for a lock another connection holds, once `waited` has passed;
// nothing once it has reached `timeout`.
std::optional<std::chrono::microseconds> next_lock_try(std::chrono::microseconds waited,
                                                       std::chrono::milliseconds timeout);

// Makes a statement that meets another connection's lock try again after each such pause.
void wait_for_locks(sqlite3* db, std::chrono::milliseconds timeout);

}  // namespace brenvik::db::detail
