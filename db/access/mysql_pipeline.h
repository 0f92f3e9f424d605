#pragma once
// Row import on MariaDB/MySQL with several executes of the one prepared INSERT in flight: every row is still
// its own COM_STMT_EXECUTE with its own answer, read in row order, so no row waits a round trip of its own.
// Borrows the connection and its Progress for one call; owns nothing.
// Lower-case name: free functions, no class to name the file after.
#include <cstddef>
#include <string>

#include "common/Progress.h"
#include "db/access/Connection.h"

typedef struct st_mysql MYSQL;

// The largest answer a server sends to an execute: an error packet (4-byte header, 0xFF, the error number,
// '#' and the SQLSTATE) with a message of up to 512 bytes (MYSQL_ERRMSG_SIZE).
inline constexpr size_t kLargestExecuteAnswerBytes = 4 + 1 + 2 + 1 + 5 + 512;
// The smallest: an OK packet (4-byte header, 0x00, one byte each of affected rows and insert id, 2 of status;
// the 2 of the warning count are left out, though every server of the 4.1 protocol sends them).
inline constexpr size_t kSmallestExecuteAnswerBytes = 4 + 1 + 1 + 1 + 2;

// How deep the pipeline runs: what may be in flight at once, sent and not yet answered.
struct MysqlPipelineDepth {
  // The answers of the rows in flight, each counted at its largest, fit in what the client's receive buffer
  // surely holds: the server then never waits to write an answer, so it always goes on reading executes, and
  // a write of ours, however wide the row, always ends. 0: as many as the connection's socket holds once its
  // receive buffer is grown to kAnswerBufferBytes, which depends on what the system grants (less where it caps
  // the buffer, least on a socket that is not TCP): the figure is the socket's own, never assumed.
  size_t rows_in_flight = 0;
  // The executes themselves: beyond a link's bandwidth times its round trip more buys nothing (1 MiB is 1 Gbit/s
  // at 8 ms) and only lengthens the wait for the answers after a failure. One row is sent whatever its size.
  size_t bytes_in_flight = 1024 * 1024;

  // The receive buffer asked for: a server's thread then has the work of hundreds of rows before it while the
  // client, woken once some of their answers arrived, sends the next ones.
  static constexpr size_t kAnswerBufferBytes = 512 * 1024;
};

// The rows that `depth` lets be in flight on `conn`, whose socket's receive buffer is grown as
// MysqlPipelineDepth::rows_in_flight says when it asks for the socket's own figure.
size_t mysql_rows_in_flight(MYSQL* conn, const MysqlPipelineDepth& depth = {});

// Prepares `sql` (? parameters) once and runs it once per row inside the open transaction, keeping up to
// `depth` executes sent ahead of their answers. A row fails alone with the server's message, or with
// kRowNotStored when the server changed no row. After a failure nothing more is sent until every answer in
// flight is read, then `connection` checks that the server's transaction lives on (TransactionProbe); it
// throws DatabaseError when it does not. A failed prepare fails every row with its message. An answer that
// does not fit its execute, or a packet beyond the answers asked for, throws UnaskedAnswer
// (mysql_read_ahead.h): before the probe and after the last row a SELECT 1 must meet its own result.
// Every wait on the server tells `progress`. REQUIRES: `conn` is the handle of `connection`, non-blocking
// (MYSQL_OPT_NONBLOCK), inside a transaction with autocommit off, so that rows that reach the server after
// it ended the transaction are undone with the import. On a throw with answers still in flight the connection
// is shut down (mariadb_cancel): it can no longer be used, and the server rolls back.
void insert_rows_pipelined(Connection& connection, MYSQL* conn, const std::string& sql, size_t parameter_count,
                           const RowValues& rows, RowOutcomes& outcomes, const MysqlPipelineDepth& depth = {},
                           Progress& progress = Progress::none());
