#pragma once
// A Connection to one SQLite database file through the SQLite C library; text is UTF-8 throughout.
// Owns its sqlite3 handle (opened at construction, closed at close() or destruction); copy deleted.
#include <memory>
#include <string>

#include "db/access/RowByRowConnection.h"

struct sqlite3;

// Throws DatabaseError with SQLite's own message for the handle's last failure.
[[noreturn]] void throw_sqlite_error(sqlite3* db);

class SqliteConnection : public RowByRowConnection {
 public:
  // Opens the file at `path` for reading and writing, creating an empty database where no file exists.
  // Throws DatabaseError when the file cannot be opened.
  explicit SqliteConnection(const std::string& path);
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  std::vector<TextRow> query(const std::string& sql, std::span<const Value> params = {}) override;
  void execute(const std::string& sql) override;
  std::unique_ptr<PreparedStatement> prepare(const std::string& sql, size_t parameter_count) override;
  std::string parameter_marker(size_t) const override { return "?"; }
  // Throws DatabaseError when the engine could open the file only for reading.
  void begin() override;
  void commit() override;
  void rollback() override;
  void close() noexcept override;
  // The tables of sqlite_master in its order, each with PRAGMA table_info's names and declared types.
  TableStructure read_structure() override;
  bool stores_nul_in_text() const override { return true; }
  ConnectionSecurity security() const override { return {ConnectionSecurity::Channel::kLocalFile, "", ""}; }

  // REQUIRES: not closed.
  sqlite3* handle() const;

 private:
  struct Closer {
    void operator()(sqlite3* db) const noexcept;
  };

  std::unique_ptr<sqlite3, Closer> db_;  // null once closed
};
