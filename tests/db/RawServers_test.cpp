// Round trips through the raw client libraries: proof that the test servers are really there.
#include <libpq-fe.h>
#include <mysql.h>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

TEST(TestServers, PostgresRoundTrip) {
  const ServerAddress s = postgres_server();
  const std::string conninfo = "host=" + s.host + " port=" + s.port + " user=" + s.user + " password='" + s.password +
                               "' dbname=" + s.database + " client_encoding=UTF8";
  PGconn* conn = PQconnectdb(conninfo.c_str());
  ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
  const char* value = "São Paulo";
  PGresult* r = PQexecParams(conn, "SELECT $1::text || '!'", 1, nullptr, &value, nullptr, nullptr, 0);
  ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(conn);
  EXPECT_STREQ(PQgetvalue(r, 0, 0), "São Paulo!");
  PQclear(r);
  PQfinish(conn);
}

TEST(TestServers, MariaDbRoundTrip) {
  const ServerAddress s = mariadb_server();
  MYSQL* conn = mysql_init(nullptr);
  ASSERT_NE(conn, nullptr);
  mysql_options(conn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  ASSERT_NE(mysql_real_connect(conn, s.host.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(),
                               static_cast<unsigned>(std::stoi(s.port)), nullptr, 0),
            nullptr)
      << mysql_error(conn);
  ASSERT_EQ(mysql_query(conn, "SELECT CONCAT('Conceição', '!')"), 0) << mysql_error(conn);
  MYSQL_RES* res = mysql_store_result(conn);
  ASSERT_NE(res, nullptr);
  MYSQL_ROW row = mysql_fetch_row(res);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row[0], "Conceição!");
  mysql_free_result(res);
  mysql_close(conn);
}
