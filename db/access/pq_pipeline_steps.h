#pragma once
// The steps every exchange of libpq's pipeline mode is made of: a command queued, a sync sent, a query's
// result read (its ending null consumed), results skipped, a sync read, a failure described. Shared by the
// import's first exchange and its passes of rows. Borrows the connection; the results it hands out are owned
// by PqResult.
// Lower-case name: free functions, no class to name the file after.
#include <libpq-fe.h>

#include <cstddef>
#include <string>

#include "common/Progress.h"
#include "db/access/libpq_support.h"

// Queues one statement without parameters in the pipeline.
void pq_send_command(PGconn* conn, const std::string& sql);
// Ends what is queued with a sync and sends it all.
void pq_send_sync(PGconn* conn, Progress& progress);
// The next query's result, consuming the null that ends it.
PqResult pq_query_result(PGconn* conn, Progress& progress);
// Reads and drops the next `count` results.
void pq_skip_results(PGconn* conn, Progress& progress, size_t count);
// Reads the sync that ends an exchange; throws DatabaseError when anything else comes.
void pq_read_sync(PGconn* conn, Progress& progress);
// The failure of one query; a status without a message is named by the status.
std::string pq_failure_text(PGconn* conn, const PGresult* r);
// Throws DatabaseError unless the query finished a command or returned rows.
void pq_expect_ok(PGconn* conn, const PqResult& r);
