// Kind detection: the rules' order, the case-sensitive suffix, keywords in any case, and the probes against
// the test servers.
#include "db/DatabaseDetector.h"

#include <gtest/gtest.h>

#include "tests/db/server_fixtures.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/test_env.h"
#include "tests/support/TempDir.h"
#include "tests/support/ScopedWorkingDir.h"

namespace {

struct KindCase {
  const char* text;
  const char* kind;
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.text; }

class DetectionByRules : public testing::TestWithParam<KindCase> {};

// None of these reaches a probe: a rule decides first.
TEST_P(DetectionByRules, FirstRuleThatHoldsGivesTheKind) {
  EXPECT_EQ(display_name(DatabaseDetector::detect_database_type(GetParam().text)), GetParam().kind) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetectionByRules,
    testing::Values(KindCase{"dados/sql.db", "SQLite"},
                    KindCase{"dados/postgres.db", "SQLite"},  // the suffix comes before the keywords
                    KindCase{"/tmp/oracle_x.sqlite3", "SQLite"}, KindCase{"u:p@10.0.0.1:5432/postgres", "PostgreSQL"},
                    KindCase{"u:p@h/PoStGrEs_vendas", "PostgreSQL"},
                    KindCase{"postgresql://u:p@h/mysql_copia", "PostgreSQL"},  // both: postgres first
                    KindCase{"u:p@h:3306/VENDAS_MYSQL", "MySQL"}, KindCase{"mysql://u:p@h/db?driver=odbc", "MySQL"},
                    KindCase{"u:p@h:1433/vendas?driver=ODBC Driver 18 for SQL Server", "SQL Server"},
                    KindCase{"u:p@MSSQL01/vendas", "SQL Server"}, KindCase{"u:p@h/SqlServer_vendas", "SQL Server"},
                    KindCase{"oracle://u:p@orcl", "Oracle"}, KindCase{"u:p@h/ORACLE", "Oracle"},
                    KindCase{"u:p@h/Oracle_MySQL", "MySQL"}, KindCase{"dados/sql.DB.db", "SQLite"}));

class DetectionByScheme : public testing::TestWithParam<KindCase> {};

// A text that starts with a scheme of the address rule is of the kind whose client that scheme names, whatever
// its suffix and keywords say; other schemes and texts without one go by the rules.
TEST_P(DetectionByScheme, TheSchemeDecides) {
  EXPECT_EQ(display_name(DatabaseDetector::detect_database_type(GetParam().text)), GetParam().kind) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetectionByScheme,
    testing::Values(KindCase{"mysql://u:p@h/postgres_vendas", "MySQL"},
                    KindCase{"mysql://u:p@h/vendas.sqlite", "MySQL"}, KindCase{"MySQL://u:p@h/vendas", "MySQL"},
                    KindCase{"postgresql://u:p@h/mysql_vendas?driver=odbc", "PostgreSQL"},
                    KindCase{"postgres://u:p@h/vendas.db", "PostgreSQL"},
                    KindCase{"mssql+odbc://u:p@h:1433/postgres_mysql", "SQL Server"},
                    KindCase{"oracle+odbc://u:p@orcl", "Oracle"}, KindCase{"oracle://u:p@h:1521/mysql", "Oracle"},
                    KindCase{"sqlite:///dados/postgres", "SQLite"}, KindCase{"sqlite:////tmp/x/semsufixo", "SQLite"},
                    KindCase{"sqlite:///dados/mysql.db", "SQLite"},
                    KindCase{"http://h/postgres_vendas", "PostgreSQL"},  // not ours: the keyword rules
                    KindCase{"u:p@h/postgres_vendas", "PostgreSQL"}));

TEST(Detection, UpperCaseSuffixIsNotTheSuffixRuleButAnExistingFileIsSQLite) {
  TempDir dir;
  write_file(dir / "base.DB", "");
  EXPECT_EQ(display_name(DatabaseDetector::detect_database_type((dir / "base.DB").string())), "SQLite");
  EXPECT_EQ(display_name(DatabaseDetector::auto_detect_by_connection((dir / "base.DB").string())), "SQLite");
  EXPECT_EQ(display_name(DatabaseDetector::auto_detect_by_connection(dir.path().string())), "SQLite");  // a folder too
}

// Keyword-free texts pointed at each server, run in a scratch working folder: no probe may leave a file.
TEST(Detection, ProbesFindPostgreSqlThenMySqlElseSQLite) {
  TempDir dir;
  ScopedWorkingDir cwd(dir.path());
  const ServerAddress pg = postgres_server();
  const ServerAddress my = mariadb_server();
  const std::string pg_text = pg.url_tail();
  const std::string my_text = my.url_tail();
  const RefusingPort refusing;
  const std::string closed = my.user + ":x@127.0.0.1:" + refusing.port() + "/vendas.DB";
  ASSERT_EQ(display_name(DatabaseDetector::detect_database_type("ignored.db")), "SQLite");

  EXPECT_EQ(display_name(DatabaseDetector::detect_database_type(pg_text)), "PostgreSQL") << pg_text;
  EXPECT_EQ(display_name(DatabaseDetector::detect_database_type(my_text)), "MySQL") << my_text;
  EXPECT_EQ(display_name(DatabaseDetector::detect_database_type(closed)), "SQLite") << closed;
  // A refused login is a failed probe like any other. (Against the MariaDB server: a MySQL probe sent to a
  // PostgreSQL port waits for the greeting until the server's authentication_timeout, 60 s by default.)
  ServerAddress bad = my;
  bad.password = "errada";
  EXPECT_EQ(display_name(DatabaseDetector::detect_database_type(bad.url_tail())), "SQLite");
  // A text that no address parser accepts fails both probes quietly.
  EXPECT_EQ(display_name(DatabaseDetector::detect_database_type("u:p@h:porta/x")), "SQLite");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
