#include "brenvik/sync_host/db_commands.h"

#include <memory>

#include "brenvik/db/pool.h"
#include "brenvik/sync_host/sql_ops.h"
#include "brenvik/sync_host/sync_host.h"

namespace brenvik::sync_host {
namespace {

using ipc::arg;
using ipc::Invoke;

Json params_arg(const Invoke& inv) {
  auto params = arg<Json>(inv, "params");
  if (!params.is_object())
    throw ipc::invalid_args(inv.command, "params", "invalid type: " + std::string(params.type_name()) +
                                                       ", expected a map");
  return params;
}

// Views into the call's arguments, which the caller keeps alive: a sale's transaction can carry
// hundreds of ops, and nothing of them is copied.
std::vector<ExecOp> ops_arg(const Invoke& inv, const Json& args) {
  if (!args.is_object() || !args.contains("ops")) throw ipc::invalid_args(inv.command, "ops", "missing required key");
  const Json& ops = args.at("ops");
  auto invalid = [&](const std::string& reason) { return ipc::invalid_args(inv.command, "ops", reason); };
  if (!ops.is_array()) throw invalid("invalid type: " + std::string(ops.type_name()) + ", expected a sequence");
  std::vector<ExecOp> out;
  out.reserve(ops.size());
  for (const auto& op : ops) {
    if (!op.is_object()) throw invalid("invalid type: " + std::string(op.type_name()) + ", expected struct ExecOp");
    auto sql = op.find("sql");
    if (sql == op.end()) throw invalid("missing field `sql`");
    if (!sql->is_string()) throw invalid("invalid type: " + std::string(sql->type_name()) + ", expected a string");
    ExecOp e;
    e.sql = sql->get_ref<const std::string&>();
    if (auto params = op.find("params"); params != op.end()) {
      if (!params->is_object())
        throw invalid("invalid type: " + std::string(params->type_name()) + ", expected a map");
      e.params = &*params;
    }
    out.push_back(e);
  }
  return out;
}

// Lends a connection of the pool that is active now and runs `work(db, cache)` on its worker thread;
// the page gets work's answer (JSON, or JSON text) or the failure's text. No runtime thread waits
// meanwhile.
template <class Work>
void on_connection(Invoke& inv, Work work) {
  auto host = ipc::state<SyncHost>(inv, "host");
  auto pool = host_db_handle(*host);
  pool->acquire_async([respond = inv.respond, work = std::move(work)](std::optional<db::Lease> lease,
                                                                       std::string error) mutable {
    if (!lease) {
      respond.reject(Json(error));
      return;
    }
    try {
      db::Connection& conn = **lease;
      respond.resolve(conn.run([&](sqlite3* db) {
        db::PageSqlScope page_sql;  // the page's statements leave no setting behind on the connection
        return work(db, &conn.statements());
      }));
    } catch (const std::exception& e) {
      respond.reject(Json(e.what()));
    }
  });
}

// The page's SQL text and values, held by the call until it has answered.
struct Statement {
  std::string sql;
  Json params;
};

Statement statement_arg(const Invoke& inv) {
  auto sql = arg<std::string>(inv, "sql");
  return {std::move(sql), params_arg(inv)};
}

void execute_local(Invoke inv) {
  ipc::state<SyncHost>(inv, "host");
  on_connection(inv, [s = statement_arg(inv)](sqlite3* db, db::StatementCache* cache) {
    return Json{{"rowsAffected", run_execute(db, cache, s.sql, s.params)}};
  });
}

void execute_local_transaction(Invoke inv) {
  ipc::state<SyncHost>(inv, "host");
  // The arguments move to the heap first, so the ops' views into them stay put.
  auto args = std::make_shared<const Json>(std::move(inv.args));
  auto ops = ops_arg(inv, *args);
  on_connection(inv, [args, ops = std::move(ops)](sqlite3* db, db::StatementCache* cache) {
    run_transaction(db, cache, ops);
    return Json(nullptr);
  });
}

void query_local(Invoke inv) {
  ipc::state<SyncHost>(inv, "host");
  on_connection(inv, [s = statement_arg(inv)](sqlite3* db, db::StatementCache* cache) {
    return ipc::JsonText{run_query(db, cache, s.sql, s.params)};
  });
}

// Throws out of an async body: the dispatcher answers the page with the text.
void with_answer(Invoke inv, void (*body)(Invoke)) {
  auto respond = inv.respond;
  try {
    body(std::move(inv));
  } catch (const ipc::CommandError& e) {
    respond.reject(e.value);
  } catch (const std::exception& e) {
    respond.reject(Json(e.what()));
  }
}

}  // namespace

void register_db_commands(ipc::CommandTable& table) {
  // Started on the calling thread: they only read their arguments and queue themselves on the pool,
  // which never blocks, so the call reaches a connection's worker without a task in between, and
  // calls reach the pool in the order the page made them.
  table.add_async("execute_local", [](Invoke inv) { with_answer(std::move(inv), execute_local); }, ipc::Runs::Inline);
  table.add_async("execute_local_transaction",
                  [](Invoke inv) { with_answer(std::move(inv), execute_local_transaction); }, ipc::Runs::Inline);
  table.add_async("query_local", [](Invoke inv) { with_answer(std::move(inv), query_local); }, ipc::Runs::Inline);
  table.add("db_use_user", ipc::Runs::Task, [](Invoke& inv) {
    auto host = ipc::state<SyncHost>(inv, "host");
    auto user_id = arg<std::string>(inv, "userId");
    return Json(db_use_user(*host, user_id, inv.app->runtime()));
  });
}

}  // namespace brenvik::sync_host
