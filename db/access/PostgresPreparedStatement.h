#pragma once
// A named prepared statement on one libpq connection: run by execute() one call at a time, or sent by
// name() in the pipelined import. Borrows the connection and its Progress, which must outlive it; deallocates
// the statement.
#include <span>
#include <string>

#include "common/Progress.h"
#include "db/access/libpq_support.h"
#include "db/access/PreparedStatement.h"

class PostgresPreparedStatement : public PreparedStatement {
 public:
  // Prepares `sql` ($1.. parameters, untyped) under `name`, which no other statement of the session has.
  // Throws DatabaseError with the server's message, or when the statement has not `parameter_count`.
  PostgresPreparedStatement(PGconn* conn, Progress& progress, std::string name, const std::string& sql,
                            size_t parameter_count);
  // Takes over the statement the caller prepared under `name` with `parameter_count` parameters.
  PostgresPreparedStatement(PGconn* conn, Progress& progress, std::string name, size_t parameter_count);

  StoredRows execute(std::span<const Value> values) override;

  const std::string& name() const { return prepared_.name(); }
  // The caller deallocated the statement; the destructor leaves it.
  void deallocated() { prepared_.deallocated(); }

 private:
  // The statement the server holds under its name: prepared at construction, deallocated at destruction,
  // so that a check that fails after the prepare frees it as well.
  class Prepared {
   public:
    Prepared(PGconn* conn, Progress& progress, std::string name, const std::string& sql, size_t parameter_count);
    // The statement the caller prepared under `name`.
    Prepared(PGconn* conn, Progress& progress, std::string name);
    ~Prepared();
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    PGconn* conn() const { return conn_; }
    Progress& progress() const { return progress_; }
    const std::string& name() const { return name_; }
    void deallocated() { deallocated_ = true; }

   private:
    // Frees the statement with the session when the server still takes it: inside a failed transaction it
    // refuses this too, and after a cancel it is not waited for: the session's end frees it.
    void deallocate() noexcept;

    PGconn* conn_;
    Progress& progress_;
    std::string name_;
    bool deallocated_ = false;  // by the caller
  };

  Prepared prepared_;
  size_t parameter_count_;
  PqParameters parameters_;
};
