#include "brenvik/db/connection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "lock_wait.h"

namespace brenvik::db {

// The worker's state is shared with its thread, so that a connection dropped from inside one of its
// own jobs can leave the thread to finish by itself.
struct Connection::Worker {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void(sqlite3*)>> jobs;
  bool stopping = false;
  sqlite3* db = nullptr;
  std::optional<StatementCache> statements;
  std::thread thread;
  std::thread::id thread_id;

  void loop() {
    for (;;) {
      std::function<void(sqlite3*)> job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || !jobs.empty(); });
        if (jobs.empty()) break;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      try {
        job(db);
      } catch (...) {
        // run() hands its exceptions back to its caller; run_async has nobody to tell.
      }
    }
    statements.reset();
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }
};

namespace {

// Set while a PageSqlScope is alive on this thread; each connection has a thread of its own, so this is
// per connection. `refusal` says why page SQL was last refused, for the error's text.
thread_local int page_sql_depth = 0;
thread_local std::string page_sql_refusal;

// The pragmas page SQL may give an argument: read-only listings of the schema and checks.
bool is_read_only_listing(const char* pragma) {
  static constexpr const char* kListings[] = {"table_info",       "table_xinfo",       "table_list",
                                              "index_info",       "index_xinfo",       "index_list",
                                              "foreign_key_list", "foreign_key_check", "integrity_check",
                                              "quick_check"};
  for (const char* name : kListings)
    if (sqlite3_stricmp(pragma, name) == 0) return true;
  return false;
}

// What an action makes or drops in the temporary schema, for the refusal's text; null for any other
// action. A temporary object lives as long as the connection, not the statement: made by a page it
// stays with the pooled connection, and a temporary table named like one of the shop's (sync_outbox)
// takes that table's place in every later statement there, the sync engine's included. "CREATE TEMP"
// has actions of its own; "CREATE TABLE temp.x" and virtual tables say the schema only in the
// action's database name.
const char* temporary_object_action(int action, const char* database) {
  switch (action) {
    case SQLITE_CREATE_TEMP_TABLE: return "create the temporary table";
    case SQLITE_CREATE_TEMP_VIEW: return "create the temporary view";
    case SQLITE_CREATE_TEMP_INDEX: return "create the temporary index";
    case SQLITE_CREATE_TEMP_TRIGGER: return "create the temporary trigger";
    case SQLITE_DROP_TEMP_TABLE: return "drop the temporary table";
    case SQLITE_DROP_TEMP_VIEW: return "drop the temporary view";
    case SQLITE_DROP_TEMP_INDEX: return "drop the temporary index";
    case SQLITE_DROP_TEMP_TRIGGER: return "drop the temporary trigger";
    default: break;
  }
  if (!database || sqlite3_stricmp(database, "temp") != 0) return nullptr;
  switch (action) {
    case SQLITE_CREATE_TABLE: return "create the temporary table";
    case SQLITE_CREATE_VIEW: return "create the temporary view";
    case SQLITE_CREATE_INDEX: return "create the temporary index";
    case SQLITE_CREATE_TRIGGER: return "create the temporary trigger";
    case SQLITE_CREATE_VTABLE: return "create the temporary virtual table";
    case SQLITE_DROP_TABLE: return "drop the temporary table";
    case SQLITE_DROP_VIEW: return "drop the temporary view";
    case SQLITE_DROP_INDEX: return "drop the temporary index";
    case SQLITE_DROP_TRIGGER: return "drop the temporary trigger";
    case SQLITE_DROP_VTABLE: return "drop the temporary virtual table";
    default: return nullptr;
  }
}

// Whether an INSERT, UPDATE or DELETE is on the temporary schema's own table: every temporary object
// is a row there, however the statement named it. A trigger named "temp.x" on one of the shop's
// tables reaches the authorizer as an ordinary trigger of the main database, and only the row its
// statement inserts here says it would live with the connection.
bool is_temporary_schema_table(const char* table, const char* database) {
  if (!table) return false;
  if (sqlite3_stricmp(table, "sqlite_temp_master") == 0 || sqlite3_stricmp(table, "sqlite_temp_schema") == 0)
    return true;
  return database && sqlite3_stricmp(database, "temp") == 0 &&
         (sqlite3_stricmp(table, "sqlite_master") == 0 || sqlite3_stricmp(table, "sqlite_schema") == 0);
}

// Page SQL may reach only this connection's own database: no other files, and none of the pragmas
// that move where every connection of the process keeps its files. Page SQL may read a pragma but
// not set one, and may not make temporary objects: either would stay with the pooled connection and
// reach whatever command borrows it next (query_only = 1 made every later write fail).
int refuse_outside_reach(void*, int action, const char* arg1, const char* arg2, const char* database,
                         const char*) {
  if (action == SQLITE_ATTACH || action == SQLITE_DETACH) return SQLITE_DENY;
  if (page_sql_depth > 0)
    if (const char* what = temporary_object_action(action, database)) {
      // The first refusal is the reason: a refused table still asks for its key's index.
      if (page_sql_refusal.empty())
        page_sql_refusal =
            std::string("a page may not ") + what + (arg1 ? std::string(" ") + arg1 : std::string());
      return SQLITE_DENY;
    }
  // Adding or removing a temporary object, whichever action announced it. An UPDATE there is left
  // alone: it only rewrites the definitions of objects already there (renaming a table or dropping
  // a column rewrites the temporary triggers and views that name it), and a page makes none.
  if (page_sql_depth > 0 && (action == SQLITE_INSERT || action == SQLITE_DELETE) &&
      is_temporary_schema_table(arg1, database)) {
    if (page_sql_refusal.empty())
      page_sql_refusal = action == SQLITE_INSERT ? "a page may not create a temporary table, view, index or trigger"
                                                 : "a page may not drop a temporary table, view, index or trigger";
    return SQLITE_DENY;
  }
  if (action != SQLITE_PRAGMA || !arg1) return SQLITE_OK;
  if (sqlite3_stricmp(arg1, "temp_store_directory") == 0 || sqlite3_stricmp(arg1, "data_store_directory") == 0)
    return SQLITE_DENY;
  if (page_sql_depth > 0 && arg2 && !is_read_only_listing(arg1)) {
    page_sql_refusal = std::string("a page may read PRAGMA ") + arg1 + " but not set it";
    return SQLITE_DENY;
  }
  return SQLITE_OK;
}

void check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) throw DbError::from(db, rc);
}

void exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw DbError(sqlite3_extended_errcode(db), text, sqlite3_system_errno(db));
  }
}

// SQLite would create a missing database file readable by every local account; its -wal and -shm
// files take the database file's mode, so creating the file for its owner alone covers all three.
// An existing file is left alone, and any failure is SQLite's to report when it opens the file.
void create_for_owner_only(const std::filesystem::path& file) {
  if (file.empty() || file == ":memory:") return;
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

sqlite3* open_handle(const ConnectOptions& options) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (options.create_if_missing) {
    flags |= SQLITE_OPEN_CREATE;
    create_for_owner_only(options.file);
  }
  int rc = sqlite3_open_v2(options.file.c_str(), &db, flags, nullptr);
  try {
    check(db, rc);
    check(db, sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr));
    check(db, sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr));
    check(db, sqlite3_set_authorizer(db, refuse_outside_reach, nullptr));
    detail::wait_for_locks(db, options.busy_timeout);
    for (const auto& [name, value] : options.pragmas) exec(db, "PRAGMA " + name + " = " + value);
    if (options.on_connect) options.on_connect(db);
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  return db;
}

}  // namespace

PageSqlScope::PageSqlScope() {
  if (page_sql_depth++ == 0) page_sql_refusal.clear();
}

PageSqlScope::~PageSqlScope() { --page_sql_depth; }

std::string take_page_sql_refusal() { return std::exchange(page_sql_refusal, std::string()); }

Connection::Connection(std::shared_ptr<Worker> worker) : worker_(std::move(worker)) {}

std::unique_ptr<Connection> Connection::open(const ConnectOptions& options) {
  auto worker = std::make_shared<Worker>();
  worker->statements.emplace(options.statement_cache_capacity);
  worker->thread = std::thread([worker] { worker->loop(); });
  worker->thread_id = worker->thread.get_id();
  std::unique_ptr<Connection> conn(new Connection(worker));
  // Opened on the worker thread, like every other use of the handle; a failure ends the worker.
  conn->run([&](sqlite3*) { worker->db = open_handle(options); });
  return conn;
}

Connection::~Connection() {
  {
    std::lock_guard lock(worker_->mutex);
    worker_->stopping = true;
  }
  worker_->wake.notify_one();
  if (on_worker_thread())
    worker_->thread.detach();
  else
    worker_->thread.join();
}

void Connection::run_async(std::function<void(sqlite3*)> job) { post(std::move(job)); }

void Connection::post(std::function<void(sqlite3*)> job) {
  {
    std::lock_guard lock(worker_->mutex);
    worker_->jobs.push_back(std::move(job));
  }
  worker_->wake.notify_one();
}

bool Connection::on_worker_thread() const { return std::this_thread::get_id() == worker_->thread_id; }

StatementCache& Connection::statements() { return *worker_->statements; }

sqlite3* Connection::handle() const { return worker_->db; }

}  // namespace brenvik::db
