#include "db/access/odbc_connection_string.h"

#include <gtest/gtest.h>

#include "db/access/Connection.h"

namespace {

struct StringCase {
  const char* url;
  const char* sqlserver;
  const char* oracle;
};

void PrintTo(const StringCase& c, std::ostream* out) { *out << c.url; }

class OdbcConnectionStrings : public testing::TestWithParam<StringCase> {};

TEST_P(OdbcConnectionStrings, BuildsTheDriverString) {
  const DatabaseUrl url = DatabaseUrl::parse(GetParam().url);
  EXPECT_EQ(sqlserver_connection_string(url), GetParam().sqlserver);
  EXPECT_EQ(oracle_connection_string(url), GetParam().oracle);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OdbcConnectionStrings,
    testing::Values(
        StringCase{"x://sa:senha@srv:1433/vendas",
                   "DRIVER={ODBC Driver 18 for SQL Server};SERVER=srv,1433;DATABASE=vendas;UID=sa;PWD=senha",
                   "DRIVER={Oracle 21 ODBC driver};DBQ=srv:1433/vendas;UID=sa;PWD=senha"},
        // No port and no database: a DSN.
        StringCase{"x://sa:senha@meu_dsn", "DSN=meu_dsn;UID=sa;PWD=senha", "DSN=meu_dsn;UID=sa;PWD=senha"},
        StringCase{"x://meu_dsn", "DSN=meu_dsn", "DSN=meu_dsn"},
        // A database without a port is a server; a port without a database too.
        StringCase{"x://u@srv/db", "DRIVER={ODBC Driver 18 for SQL Server};SERVER=srv;DATABASE=db;UID=u",
                   "DRIVER={Oracle 21 ODBC driver};DBQ=srv/db;UID=u"},
        StringCase{"x://srv:1", "DRIVER={ODBC Driver 18 for SQL Server};SERVER=srv,1",
                   "DRIVER={Oracle 21 ODBC driver};DBQ=srv:1"},
        // ?driver= replaces the default; other options follow as Name=value.
        StringCase{"x://u:p@srv/db?driver=FreeTDS&TDS_Version=7.4&Encrypt=no",
                   "DRIVER={FreeTDS};SERVER=srv;DATABASE=db;UID=u;PWD=p;TDS_Version=7.4;Encrypt=no",
                   "DRIVER={FreeTDS};DBQ=srv/db;UID=u;PWD=p;TDS_Version=7.4;Encrypt=no"},
        // FreeTDS's TDS version is fixed unless the text names one (in any case), on the SQL Server path only.
        StringCase{"x://u:p@srv/db?driver=FreeTDS",
                   "DRIVER={FreeTDS};SERVER=srv;DATABASE=db;UID=u;PWD=p;TDS_Version=7.4",
                   "DRIVER={FreeTDS};DBQ=srv/db;UID=u;PWD=p"},
        StringCase{"x://srv/db?driver=Meu%20freetds%201.3&tds_version=8.0",
                   "DRIVER={Meu freetds 1.3};SERVER=srv;DATABASE=db;tds_version=8.0",
                   "DRIVER={Meu freetds 1.3};DBQ=srv/db;tds_version=8.0"},
        // Values that could end the value or open a brace go in braces with '}' doubled, so nothing in the
        // text can add a keyword: a password "a;DRIVER={x}", a database " b=c", an option "};UID=root".
        StringCase{"x://u:a%3BDRIVER%3D%7Bx%7D@srv/%20b%3Dc?App=%7D%3BUID%3Droot",
                   "DRIVER={ODBC Driver 18 for SQL Server};SERVER=srv;DATABASE={ b=c};UID=u;PWD={a;DRIVER={x}}};"
                   "App={}};UID=root}",
                   "DRIVER={Oracle 21 ODBC driver};DBQ={srv/ b=c};UID=u;PWD={a;DRIVER={x}}};App={}};UID=root}"},
        StringCase{"x://u:p@srv/db?driver=My%7DDriver", "DRIVER={My}}Driver};SERVER=srv;DATABASE=db;UID=u;PWD=p",
                   "DRIVER={My}}Driver};DBQ=srv/db;UID=u;PWD=p"},
        StringCase{"x://[::1]:1521/orcl", "DRIVER={ODBC Driver 18 for SQL Server};SERVER=::1,1521;DATABASE=orcl",
                   "DRIVER={Oracle 21 ODBC driver};DBQ=[::1]:1521/orcl"}));

// The port goes after the host only for Microsoft's drivers; every other driver, known or not, gets it in
// PORT, where it can never be read as a second host.
TEST(OdbcConnectionString, PortGoesWhereTheDriverReadsIt) {
  const struct {
    const char* url;
    const char* sqlserver;
  } cases[] = {
      {"x://u@srv:1433/db", "DRIVER={ODBC Driver 18 for SQL Server};SERVER=srv,1433;DATABASE=db;UID=u"},
      {"x://u@srv:1433/db?driver=ODBC+Driver+17+for+SQL+Server",
       "DRIVER={ODBC Driver 17 for SQL Server};SERVER=srv,1433;DATABASE=db;UID=u"},
      {"x://u@srv:1433/db?driver=SQL+Server+Native+Client+11.0",
       "DRIVER={SQL Server Native Client 11.0};SERVER=srv,1433;DATABASE=db;UID=u"},
      {"x://u@srv:1433/db?driver=%2Fopt%2Fmicrosoft%2Fmsodbcsql18%2Flib64%2Flibmsodbcsql-18.3.so",
       "DRIVER={/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so};SERVER=srv,1433;DATABASE=db;UID=u"},
      // The drivers' encryption options pass as written.
      {"x://u@srv:1433/db?Encrypt=yes&TrustServerCertificate=yes",
       "DRIVER={ODBC Driver 18 for SQL "
       "Server};SERVER=srv,1433;DATABASE=db;UID=u;Encrypt=yes;TrustServerCertificate=yes"},
      {"x://u@srv:1433/db?driver=FreeTDS&Encryption=require",
       "DRIVER={FreeTDS};SERVER=srv;PORT=1433;DATABASE=db;UID=u;Encryption=require;TDS_Version=7.4"},
      {"x://u@srv:1433/db?driver=FreeTDS+for+SQL+Server",
       "DRIVER={FreeTDS for SQL Server};SERVER=srv;PORT=1433;DATABASE=db;UID=u;TDS_Version=7.4"},
      {"x://u@127.0.0.1:15868/db?driver=PostgreSQL+Unicode",
       "DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=15868;DATABASE=db;UID=u"},
      {"x://u@[::1]:5432/db?driver=PostgreSQL+Unicode",
       "DRIVER={PostgreSQL Unicode};SERVER=::1;PORT=5432;DATABASE=db;UID=u"},
      {"x://u@srv:3306/db?driver=MariaDB+Unicode", "DRIVER={MariaDB Unicode};SERVER=srv;PORT=3306;DATABASE=db;UID=u"},
      {"x://u@srv:9/db?driver=Meu+Driver", "DRIVER={Meu Driver};SERVER=srv;PORT=9;DATABASE=db;UID=u"},
      // Without a port no PORT is written, and the driver's own Port option passes.
      {"x://u@srv/db?driver=PostgreSQL+Unicode&Port=5433",
       "DRIVER={PostgreSQL Unicode};SERVER=srv;DATABASE=db;UID=u;Port=5433"},
  };
  for (const auto& c : cases) EXPECT_EQ(sqlserver_connection_string(DatabaseUrl::parse(c.url)), c.sqlserver) << c.url;

  // A port in the address and another in an option: the address's stands, the option is refused.
  try {
    sqlserver_connection_string(DatabaseUrl::parse("x://u@srv:1433/db?driver=FreeTDS&port=2000"));
    ADD_FAILURE() << "no exception";
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "opção ODBC recusada: \"port\" já vem do endereço");
  }
}

TEST(OdbcConnectionString, OdbcValueBracesOnlyWhatNeedsIt) {
  EXPECT_EQ(odbc_value("plain value"), "plain value");
  EXPECT_EQ(odbc_value(""), "");
  EXPECT_EQ(odbc_value("a;b"), "{a;b}");
  EXPECT_EQ(odbc_value("}"), "{}}}");
  EXPECT_EQ(odbc_value("{x"), "{{x}");
  EXPECT_EQ(odbc_value(" lead"), "{ lead}");
  EXPECT_EQ(odbc_value("trail "), "{trail }");
  EXPECT_EQ(odbc_value("k=v"), "{k=v}");
}

TEST(OdbcConnectionString, RefusesWhatCouldChangeTheKeywords) {
  for (const char* text : {"x://srv/db?a%3Bb=1",        // an option name with ';'
                           "x://srv/db?%7BUID%7D=1",    // an option name with braces
                           "x://srv/db?a%3Db=1",        // an option name with '='
                           "x://u:p@dsn?driver=Other",  // a DSN already names its driver
                           "x://"}) {                   // neither server nor DSN
    const DatabaseUrl url = DatabaseUrl::parse(text);
    EXPECT_THROW(sqlserver_connection_string(url), DatabaseError) << text;
    EXPECT_THROW(oracle_connection_string(url), DatabaseError) << text;
  }
}

// Options that would make the driver write a file, read another configuration or go to another server, in
// any case and in both forms (driver and DSN), are refused with the reason; the options the tests and users
// need (Database, Port, ConnSettings, Encrypt) pass.
TEST(OdbcConnectionString, RefusesOptionsThatWriteAFileReadAnotherConfigurationOrGoElsewhere) {
  const struct {
    const char* option;
    const char* why;
  } cases[] = {
      {"SAVEFILE=/tmp/x.dsn", "faz o driver gravar um arquivo"},
      {"TraceFile=/tmp/t.log", "faz o driver gravar um arquivo"},
      {"CommLog=1", "faz o driver gravar um arquivo"},
      {"DumpFile=/tmp/d", "faz o driver gravar um arquivo"},
      {"FILEDSN=/tmp/outro.dsn", "faz o driver ler outra configuração"},
      {"dsn=outro", "faz o driver ler outra configuração"},
      {"Servername=outro", "faz o driver ler outra configuração"},
      {"Server=outro.example", "leva o driver a outro servidor"},
      {"Address=10.0.0.9", "leva o driver a outro servidor"},
      {"Failover_Partner=reserva", "leva o driver a outro servidor"},
      {"PWD=outra", "já vem do endereço"},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.option).substr(0, std::string(c.option).find('='));
    for (const std::string head : {"x://u:p@srv:1433/db?", "x://u:p@meu_dsn?"}) {
      const DatabaseUrl url = DatabaseUrl::parse(head + c.option);
      for (const auto& build : {sqlserver_connection_string, oracle_connection_string}) {
        try {
          build(url);
          ADD_FAILURE() << "no exception: " << head << c.option;
        } catch (const DatabaseError& e) {
          EXPECT_EQ(std::string(e.what()), "opção ODBC recusada: \"" + name + "\" " + c.why) << head << c.option;
        }
      }
    }
  }
  const DatabaseUrl allowed = DatabaseUrl::parse("x://u:p@srv/db?Database=d&Port=5432&ConnSettings=SET%20x&Encrypt=no");
  EXPECT_EQ(sqlserver_connection_string(allowed),
            "DRIVER={ODBC Driver 18 for SQL Server};SERVER=srv;DATABASE=db;UID=u;PWD=p;Database=d;Port=5432;"
            "ConnSettings=SET x;Encrypt=no");
}

}  // namespace
