#pragma once
// Row import through libpq's pipeline mode: still one INSERT per row with its own result, but sent in
// passes between syncs, several passes in flight, so no row waits a round trip. Borrows the connection and
// its Progress for one call; owns nothing.
// Lower-case name: free functions, no class to name the file after.
#include <cstddef>
#include <optional>
#include <string>

#include "common/Progress.h"
#include "db/access/Connection.h"

typedef struct pg_conn PGconn;

// How deep the pipeline runs. Until the first failure rows_in_flight rows are in flight; after it the rows
// in flight follow the run of rows that went in since the last failure, from min_rows_in_flight up to
// rows_in_flight. A pass is a quarter of that run, from min_pass_rows up to pass_rows; the values in flight
// stop growing at bytes_in_flight (one pass always goes, whatever its size). A failure replays at most the
// rows of its pass that ran before it, and the passes behind it are skipped and sent again.
struct PqPipelineDepth {
  size_t pass_rows = 100;
  size_t min_pass_rows = 16;
  size_t min_rows_in_flight = 64;
  size_t rows_in_flight = 2000;
  size_t bytes_in_flight = 4 << 20;
};

// Prepares `sql` ($1.. parameters, untyped) once and runs it once per row inside the open transaction. The
// prepare and the transaction's id (txid_current()) take one round trip, and the statement is deallocated
// with the last pass of rows. Each pass of rows is sent after a savepoint; when a row fails, its pass is
// rolled back to that savepoint, the row is recorded as failed and the rows before it in the pass are sent
// again (they may fail in turn), then the rest of the pass and the passes sent behind it. A failed prepare
// fails every row with its message. Every wait on the server tells `progress`. REQUIRES: `conn` is
// non-blocking and idle inside a transaction block. Throws DatabaseError when the transaction or the
// connection is lost; outcomes already reported stay valid only if the caller can still commit. Returns the
// transaction's id; nothing when there are no rows (nothing is sent then).
std::optional<std::string> insert_rows_pipelined(PGconn* conn, const std::string& sql, size_t parameter_count,
                                                 const RowValues& rows, RowOutcomes& outcomes,
                                                 const PqPipelineDepth& depth = {},
                                                 Progress& progress = Progress::none());
