#pragma once
// The first exchange of a pipelined PostgreSQL import: the INSERT prepared and described inside a savepoint,
// and the transaction's id, in one round trip. The caller owns what it hands out (the prepared statement's
// owner); the connection is borrowed.
// Lower-case name: a free function and the small struct it hands out, no class to name the file after.
#include <libpq-fe.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "common/Progress.h"
#include "db/access/PostgresPreparedStatement.h"

// The name of the import's prepared statement, and of the savepoint its exchanges run behind.
inline constexpr const char* kStatementName = "mmb_insert";
inline constexpr const char* kPassSavepoint = "mmb_pass";

// What the import's first exchange found.
struct PipelineOpening {
  std::unique_ptr<PostgresPreparedStatement> statement;  // deallocates it; null when the server refused it
  std::optional<std::string> refusal;                    // why no row can run: every row fails with it
  std::string transaction_id;                            // txid_current()
};

// The import's first exchange, in one round trip: the INSERT prepared inside a savepoint and described, and
// the transaction's id, behind one sync. A statement the server refuses leaves the transaction usable: a
// second exchange rolls back to the savepoint. The statement is deallocated when it goes, so that the
// connection can import again.
// Both happen inside the import's transaction: a pooler that hands out server sessions per transaction
// (PgBouncer with pool_mode=transaction) may run the next transaction on another session, where a statement
// prepared before BEGIN is missing and one left behind clashes with the next client's.
// Throws DatabaseError when the savepoint is refused (no transaction open) or the exchange fails.
// REQUIRES: `conn` is in pipeline mode, idle inside a transaction block.
PipelineOpening open_pipelined_import(PGconn* conn, Progress& progress, const std::string& sql, size_t parameter_count);
