#pragma once
// Row import through libpq's pipeline mode: still one INSERT per row with its own result, but sent in
// batches between syncs, so no row waits a round trip. Borrows the connection and its Progress for one call;
// owns nothing.
// Lower-case name: free functions, no class to name the file after.
#include <cstddef>
#include <string>

#include "common/Progress.h"
#include "db/access/Connection.h"

typedef struct pg_conn PGconn;

inline constexpr size_t kPipelineBatchRows = 1000;

// Prepares `sql` ($1.. parameters, untyped) once and runs it once per row inside the open transaction.
// Each batch of up to `batch_rows` rows is sent after a savepoint; when a row fails, the batch is rolled
// back to that savepoint, the row is recorded as failed and the rows before it are sent again (they may
// fail in turn), then the rest of the batch. A failed prepare fails every row with its message.
// Every wait on the server tells `progress`. REQUIRES: `conn` is non-blocking and idle inside a transaction block. Throws DatabaseError when the transaction or the
// connection is lost; outcomes already reported stay valid only if the caller can still commit.
void insert_rows_pipelined(PGconn* conn, const std::string& sql, size_t parameter_count, const InsertRows& rows,
                           InsertOutcomes& outcomes, size_t batch_rows = kPipelineBatchRows,
                           Progress& progress = Progress::none());
