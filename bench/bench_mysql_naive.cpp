// The plain per-row loop on MariaDB, as a peer: one prepared INSERT executed per row in one transaction.
// Prints: <seconds> <imported> <failed>
//   bench_mysql_naive HOST PORT USER PASSWORD DATABASE TABLE FILE ROW_LIMIT
#include <mysql.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/SimpleCsv.h"

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr, "uso: %s HOST PORTA USUARIO SENHA BANCO TABELA ARQUIVO LIMITE\n", argv[0]);
    return 2;
  }
  // The CSV is given to SimpleCsv before connecting, so a file it rejects stops the run before any
  // database work.
  const SimpleCsv csv(argv[7]);
  MYSQL* conn = mysql_init(nullptr);
  // The charset option has to be set before mysql_real_connect, because it applies when the
  // connection is made. The fields go out as raw bytes, so utf8mb4 is how the server reads them.
  mysql_options(conn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (!mysql_real_connect(conn, argv[1], argv[3], argv[4], argv[5], static_cast<unsigned>(std::stoi(argv[2])), nullptr,
                          0)) {
    std::fprintf(stderr, "%s\n", mysql_error(conn));
    return 1;
  }
  // The table name is pasted into the SQL text rather than bound. There is no column list and
  // there are eight placeholders, so the table must take exactly eight values in file order.
  const std::string sql = std::string("INSERT INTO ") + argv[6] + " VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
  long ok = 0, failed = 0;
  // Timing starts before autocommit and prepare, so the printed seconds include preparing the
  // statement and the final commit.
  const auto start = std::chrono::steady_clock::now();
  mysql_autocommit(conn, 0);
  MYSQL_STMT* stmt = mysql_stmt_init(conn);
  if (mysql_stmt_prepare(stmt, sql.c_str(), sql.size()) != 0) {
    std::fprintf(stderr, "%s\n", mysql_stmt_error(stmt));
    return 1;
  }
  // These buffers live outside the row callback because each MYSQL_BIND points into lengths and
  // nulls. Those pointers must stay valid until the execute on that row.
  std::vector<MYSQL_BIND> binds(8);
  std::vector<unsigned long> lengths(8);
  std::vector<my_bool> nulls(8);
  csv.for_each_row(std::stoul(argv[8]), [&](const auto& fields) {
    for (size_t i = 0; i < 8; ++i) {
      // Each bind is cleared on every row so that a NULL field keeps no buffer pointer left from
      // the previous row.
      std::memset(&binds[i], 0, sizeof(MYSQL_BIND));
      binds[i].buffer_type = MYSQL_TYPE_STRING;
      // A field past the row's end, or one that tests false, goes as NULL. For example, a row with
      // six fields sends NULL for the last two.
      nulls[i] = !(i < fields.size() && fields[i]);
      if (!nulls[i]) {
        binds[i].buffer = const_cast<char*>(fields[i]->data());
        lengths[i] = fields[i]->size();
      }
      binds[i].length = &lengths[i];
      binds[i].is_null = &nulls[i];
    }
    // The statement is rebound on every row, because the buffers point into that row's own fields.
    mysql_stmt_bind_param(stmt, binds.data());
    if (mysql_stmt_execute(stmt) == 0)
      ++ok;
    else
      ++failed;
  });
  // The exit status depends only on the commit. Rows that failed are reported in the printed count
  // instead.
  const bool committed = mysql_commit(conn) == 0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  mysql_stmt_close(stmt);
  mysql_close(conn);
  std::printf("%.3f %ld %ld\n", seconds, ok, failed);
  return committed ? 0 : 1;
}
