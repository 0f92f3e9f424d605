// The simple sound way on PostgreSQL, as a peer: one INSERT per row, waiting for each, with a savepoint
// around every row, in one transaction. Prints: <seconds> <imported> <failed>
//   bench_pg_sync CONNINFO TABLE FILE ROW_LIMIT
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/SimpleCsv.h"

namespace {

// Runs one command and is true only on PGRES_COMMAND_OK. The result is cleared here, so callers
// never hold it.
bool run(PGconn* conn, const char* sql) {
  PGresult* r = PQexec(conn, sql);
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "uso: %s CONNINFO TABELA ARQUIVO LIMITE\n", argv[0]);
    return 2;
  }
  const SimpleCsv csv(argv[3]);
  PGconn* conn = PQconnectdb(argv[1]);
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "%s", PQerrorMessage(conn));
    return 1;
  }
  const std::string sql = std::string("INSERT INTO ") + argv[2] + " VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";
  long ok = 0, failed = 0;
  const auto start = std::chrono::steady_clock::now();
  run(conn, "BEGIN");
  // The null type array lets the server infer the types of the eight parameters. The statement
  // name "ins" is reused for every row.
  PGresult* prepared = PQprepare(conn, "ins", sql.c_str(), 8, nullptr);
  PQclear(prepared);
  std::vector<const char*> values(8);
  csv.for_each_row(std::stoul(argv[4]), [&](const auto& fields) {
    // The copies give each value the terminating NUL that libpq expects. The vector is sized up
    // front, so the c_str pointers do not move. It lives until the end of the call, which is after
    // PQexecPrepared.
    std::vector<std::string> copies(8);
    for (size_t i = 0; i < 8; ++i) {
      if (i < fields.size() && fields[i]) {
        copies[i] = std::string(*fields[i]);
        values[i] = copies[i].c_str();
      } else {
        // A null pointer among libpq's parameter values sends SQL NULL.
        values[i] = nullptr;
      }
    }
    // In PostgreSQL a failed statement aborts the whole transaction. Rolling back to this
    // savepoint keeps the transaction usable, so later rows and the COMMIT can still succeed.
    run(conn, "SAVEPOINT linha");
    PGresult* r = PQexecPrepared(conn, "ins", 8, values.data(), nullptr, nullptr, 0);
    if (PQresultStatus(r) == PGRES_COMMAND_OK) {
      ++ok;
      run(conn, "RELEASE SAVEPOINT linha");
    } else {
      ++failed;
      run(conn, "ROLLBACK TO SAVEPOINT linha");
    }
    PQclear(r);
  });
  // COMMIT must report PGRES_COMMAND_OK for the exit status to be 0.
  const bool committed = run(conn, "COMMIT");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  PQfinish(conn);
  std::printf("%.3f %ld %ld\n", seconds, ok, failed);
  return committed ? 0 : 1;
}
