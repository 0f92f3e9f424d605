#include "db/access/SqliteConnection.h"

#include <sqlite3.h>

#include "common/text.h"
#include "db/access/identifiers.h"
#include "db/access/client_checks.h"

namespace {

struct Finalizer {
  void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};

// One prepared statement; finalised on every path.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &prepared, nullptr) != SQLITE_OK)
      throw_sqlite_error(db);
    stmt_.reset(prepared);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  size_t parameter_count() const { return static_cast<size_t>(sqlite3_bind_parameter_count(stmt_.get())); }

  void bind(std::span<const Value> values) {
    // Every parameter is bound again below, so the previous bindings need no clearing.
    sqlite3_reset(stmt_.get());
    check_value_count(parameter_count(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      const int index = static_cast<int>(i) + 1;
      const int rc = values[i] ? sqlite3_bind_text64(stmt_.get(), index, values[i]->data(), values[i]->size(),
                                                     SQLITE_STATIC, SQLITE_UTF8)
                               : sqlite3_bind_null(stmt_.get(), index);
      if (rc != SQLITE_OK) throw_sqlite_error(db_);
    }
  }

  // Steps to the end, collecting the rows as text.
  std::vector<TextRow> run() {
    std::vector<TextRow> rows;
    for (;;) {
      const int rc = sqlite3_step(stmt_.get());
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) throw_sqlite_error(db_);
      rows.push_back(current_row());
    }
    return rows;
  }

 private:
  TextRow current_row() const {
    const int columns = sqlite3_column_count(stmt_.get());
    TextRow row;
    row.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(stmt_.get(), c) == SQLITE_NULL) {
        row.emplace_back(std::nullopt);
        continue;
      }
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), c));
      row.emplace_back(std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), c))));
    }
    return row;
  }

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

class SqlitePreparedStatement : public PreparedStatement {
 public:
  SqlitePreparedStatement(sqlite3* db, const std::string& sql) : db_(db), statement_(db, sql) {}
  size_t parameter_count() const { return statement_.parameter_count(); }
  // sqlite3_changes counts the rows this statement itself stored, not those of its triggers; a row that
  // an ON CONFLICT IGNORE clause skipped counts 0.
  StoredRows execute(std::span<const Value> values) override {
    statement_.bind(values);
    statement_.run();
    return static_cast<uint64_t>(sqlite3_changes64(db_));
  }

 private:
  sqlite3* db_;
  Statement statement_;
};

}  // namespace

void throw_sqlite_error(sqlite3* db) {
  throw DatabaseError(text::fold_lines(db ? sqlite3_errmsg(db) : "sem memória para abrir o SQLite"));
}

void SqliteConnection::Closer::operator()(sqlite3* db) const noexcept {
  // sqlite3_close_v2 defers the close until the last statement of the handle is finalised.
  sqlite3_close_v2(db);
}

SqliteConnection::SqliteConnection(const std::string& path) {
  sqlite3* opened = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // A failed open still gives a handle, which holds the failure's message; none only without memory.
  db_.reset(opened);
  if (rc != SQLITE_OK) throw_sqlite_error(db_.get());
  sqlite3_extended_result_codes(db_.get(), 1);
}

sqlite3* SqliteConnection::handle() const {
  if (!db_) throw_closed_connection();
  return db_.get();
}

std::vector<TextRow> SqliteConnection::query(const std::string& sql, std::span<const Value> params) {
  Statement statement(handle(), sql);
  statement.bind(params);
  return statement.run();
}

void SqliteConnection::execute(const std::string& sql) {
  if (sqlite3_exec(handle(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) throw_sqlite_error(db_.get());
}

std::unique_ptr<PreparedStatement> SqliteConnection::prepare(const std::string& sql, size_t parameter_count) {
  auto statement = std::make_unique<SqlitePreparedStatement>(handle(), sql);
  check_parameter_count(statement->parameter_count(), parameter_count);
  return statement;
}

void SqliteConnection::begin() {
  // A file SQLite could open only for reading fails each INSERT alone; the import must not go row by row
  // to a summary of nothing but failed rows.
  if (sqlite3_db_readonly(handle(), "main") == 1)
    throw DatabaseError(
        "o banco de dados SQLite só pode ser lido (o arquivo não aceita escrita): nenhuma linha "
        "foi gravada");
  execute("BEGIN");
}
void SqliteConnection::commit() { execute("COMMIT"); }
void SqliteConnection::rollback() { execute("ROLLBACK"); }

void SqliteConnection::close() noexcept { db_.reset(); }

TableStructure SqliteConnection::read_structure() {
  TableStructure structure;
  for (const TextRow& table : query("SELECT name FROM sqlite_master WHERE type='table'")) {
    const std::string name = table.at(0).value_or("");
    std::vector<Column> columns;
    // table_info gives: cid, name, type, notnull, dflt_value, pk
    for (const TextRow& column : query("PRAGMA table_info(" + quote_identifier(DatabaseKind::kSqlite, name) + ")"))
      columns.push_back({column.at(1).value_or(""), column.at(2).value_or("")});
    structure.add_table(name, std::move(columns));
  }
  return structure;
}
