#include "db/access/DatabaseUrl.h"

#include <gtest/gtest.h>

#include "db/access/Connection.h"

// Beside HostAndPort's own namespace, where GoogleTest looks for it.
void PrintTo(const HostAndPort& a, std::ostream* out) { *out << a.host << " " << a.port; }

namespace {

struct UrlCase {
  const char* text;
  const char* scheme;
  std::optional<std::string> user, password;
  const char* host;
  const char* port;
  const char* database;
  std::vector<std::pair<std::string, std::string>> options;
};

void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.text; }

class DatabaseUrlParse : public testing::TestWithParam<UrlCase> {};

TEST_P(DatabaseUrlParse, SplitsEveryPart) {
  const UrlCase& c = GetParam();
  const DatabaseUrl url = DatabaseUrl::parse(c.text);
  EXPECT_EQ(url.scheme, c.scheme);
  EXPECT_EQ(url.user, c.user);
  EXPECT_EQ(url.password, c.password);
  EXPECT_EQ(url.host, c.host);
  EXPECT_EQ(url.port, c.port);
  EXPECT_EQ(url.database, c.database);
  EXPECT_EQ(url.options, c.options);
  EXPECT_TRUE(url.other_hosts.empty());
}

const std::optional<std::string> kNone;

INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseUrlParse,
    testing::Values(
        UrlCase{"postgresql://ana:s3nha@db.example:5432/vendas",
                "postgresql",
                "ana",
                "s3nha",
                "db.example",
                "5432",
                "vendas",
                {}},
        // Reserved characters percent-encoded in user and password; the scheme is folded to lower case.
        UrlCase{"MySQL://jo%40o:a%23b%3Ac%2Fd%25@host/db", "mysql", "jo@o", "a#b:c/d%", "host", "", "db", {}},
        // An unencoded '@' and '/' in the password: the user part ends at the last '@' before the path.
        UrlCase{"postgresql://u:p@ss/w@h:1/d", "postgresql", "u", "p@ss/w", "h", "1", "d", {}},
        UrlCase{"postgresql://u@h", "postgresql", "u", kNone, "h", "", "", {}},
        UrlCase{"postgresql://u:@h/", "postgresql", "u", "", "h", "", "", {}},
        UrlCase{"postgresql://h:5432", "postgresql", kNone, kNone, "h", "5432", "", {}},
        UrlCase{"postgresql://[::1]:5433/db", "postgresql", kNone, kNone, "::1", "5433", "db", {}},
        UrlCase{"postgresql://u:p@[fe80::1%25eth0]/db", "postgresql", "u", "p", "fe80::1%eth0", "", "db", {}},
        // Options: '+' and %XX decoded in names and values, empty pairs skipped, order kept.
        UrlCase{"mssql+odbc://sa:x@srv:1433/base?driver=ODBC+Driver+18+for+SQL+Server&Encrypt=no&&App=a%26b",
                "mssql+odbc",
                "sa",
                "x",
                "srv",
                "1433",
                "base",
                {{"driver", "ODBC Driver 18 for SQL Server"}, {"Encrypt", "no"}, {"App", "a&b"}}},
        UrlCase{"mssql+odbc://u:p@meu_dsn", "mssql+odbc", "u", "p", "meu_dsn", "", "", {}},
        // sqlite:///relative and sqlite:////absolute
        UrlCase{"sqlite:///dados/sql.db", "sqlite", kNone, kNone, "", "", "dados/sql.db", {}},
        UrlCase{"sqlite:////tmp/a%20b.db", "sqlite", kNone, kNone, "", "", "/tmp/a b.db", {}},
        // The authority is empty, so an '@' or ':' in the path is the path's.
        UrlCase{"sqlite:///dados/ana:x@copia.db", "sqlite", kNone, kNone, "", "", "dados/ana:x@copia.db", {}},
        UrlCase{"sqlite:////tmp/u@h:5432/v", "sqlite", kNone, kNone, "", "", "/tmp/u@h:5432/v", {}},
        UrlCase{"oracle://scott:tiger@orcl", "oracle", "scott", "tiger", "orcl", "", "", {}}));

// libpq's form for a primary and its standbys: host:port pairs separated by ','; a port stays with its host.
struct HostsCase {
  const char* text;
  const char* host;
  const char* port;
  std::vector<HostAndPort> other_hosts;
  std::optional<std::string> password;
};

void PrintTo(const HostsCase& c, std::ostream* out) { *out << c.text; }

class DatabaseUrlHosts : public testing::TestWithParam<HostsCase> {};

TEST_P(DatabaseUrlHosts, SplitsTheListOfHosts) {
  const HostsCase& c = GetParam();
  const DatabaseUrl url = DatabaseUrl::parse(c.text);
  EXPECT_EQ(url.host, c.host);
  EXPECT_EQ(url.port, c.port);
  EXPECT_EQ(url.other_hosts, c.other_hosts);
  EXPECT_EQ(url.password, c.password);
  EXPECT_EQ(url.database, "db");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseUrlHosts,
    testing::Values(
        HostsCase{
            "postgresql://u:p@h1:5432,h2:5433/db?target_session_attrs=read-write", "h1", "5432", {{"h2", "5433"}}, "p"},
        // IPv6 addresses in brackets among them; a host without a port keeps an empty one.
        HostsCase{"postgresql://[::1]:5432,h2,[fe80::1%25eth0]:7/db",
                  "::1",
                  "5432",
                  {{"h2", ""}, {"fe80::1%eth0", "7"}},
                  kNone},
        HostsCase{"postgresql://h1,[::1]:5432/db", "h1", "", {{"::1", "5432"}}, kNone},
        // A ',' in the password is the password's: the hosts begin after the last '@'.
        HostsCase{"postgresql://u:a,b@c@h1,h2/db", "h1", "", {{"h2", ""}}, "a,b@c"},
        HostsCase{"postgresql://h1:1/db", "h1", "1", {}, kNone}));

TEST(DatabaseUrl, RefusesAMalformedListOfHosts) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"postgresql://h1,,h2/db", "um host vazio na lista de hosts"},
      {"postgresql://h1,/db", "um host vazio na lista de hosts"},
      {"postgresql://,h1/db", "um host vazio na lista de hosts"},
      {"postgresql://h1,:5433/db", "um host vazio na lista de hosts"},
      {"postgresql://h1,h2:54x/db", "porta \"54x\""},
      {"postgresql://h1,fe80::1/db", "um endereço IPv6 vai entre colchetes"},
      // An encoded ',' would become a second host in libpq's list.
      {"postgresql://h%2Cx/db", "o host \"h,x\" contém ',', que separa os hosts de uma lista"},
      {"postgresql://h1,h%00x/db", "o host contém %00, o caractere NUL, que o cliente cortaria ali"},
  };
  for (const auto& c : cases) {
    try {
      DatabaseUrl::parse(c.text);
      ADD_FAILURE() << "no exception: " << c.text;
    } catch (const DatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("URL de banco de dados inválida: ") + c.why) << c.text;
    }
  }
}

TEST(DatabaseUrl, RefusesMalformedTexts) {
  for (const char* text : {"user:pass@host/db",             // no scheme
                           "://host",                       // empty scheme
                           "1pg://host",                    // a scheme starts with a letter
                           "postgresql://h:54x2/db",        // port not a number
                           "postgresql://h:70000/db",       // port out of range
                           "postgresql://h:/db",            // empty port
                           "postgresql://fe80::1/db",       // IPv6 without brackets
                           "postgresql://[::1/db",          // unclosed bracket
                           "postgresql://[::1]x/db",        // text after the bracket
                           "postgresql://u:p%2@h/db",       // short escape
                           "postgresql://u:p%zz@h/db",      // bad escape
                           "postgresql://h/db?sslmode"}) {  // option without '='
    EXPECT_THROW(DatabaseUrl::parse(text), DatabaseError) << text;
  }
}

TEST(DatabaseUrl, ErrorNamesTheProblemInPortuguese) {
  try {
    DatabaseUrl::parse("postgresql://h:porta/db");
    FAIL() << "no exception";
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "URL de banco de dados inválida: porta \"porta\"");
  }
}

// The clients would read each part up to the NUL: "mmb%00root" logged in as "mmb". The message names the part
// and never repeats the password.
TEST(DatabaseUrl, RefusesANulByteInAnyPart) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"mysql://mmb%00root:x@h/db", "o usuário contém %00"},
      {"postgresql://u:s3nha%00resto@h/db", "a senha contém %00"},
      {"postgresql://u:p@h/vendas%00outra", "o banco de dados contém %00"},
      {"postgresql://u:p@h%00x/db", "o host contém %00"},
      {"postgresql://u:p@h/db?application_name=a%00b", "a opção application_name contém %00"},
      {"sqlite:///dados/a%00b.db", "o banco de dados contém %00"},
  };
  for (const auto& c : cases) {
    try {
      DatabaseUrl::parse(c.text);
      ADD_FAILURE() << "no exception: " << c.text;
    } catch (const DatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("URL de banco de dados inválida: ") + c.message +
                                           ", o caractere NUL, que o cliente cortaria ali")
          << c.text;
    }
  }
}

TEST(DatabaseUrl, OptionLookupIgnoresCase) {
  const DatabaseUrl url = DatabaseUrl::parse("mssql+odbc://h/db?Driver=A&driver=B");
  EXPECT_EQ(url.option("DRIVER"), "A");
  EXPECT_EQ(url.option("encrypt"), std::nullopt);
}

TEST(DatabaseUrl, StartsWithScheme) {
  EXPECT_TRUE(starts_with_scheme("postgresql://x"));
  EXPECT_TRUE(starts_with_scheme("mssql+odbc://x"));
  EXPECT_TRUE(starts_with_scheme("sqlite:///x"));
  EXPECT_FALSE(starts_with_scheme("user:pass@host:5432/db"));
  EXPECT_FALSE(starts_with_scheme("dados/sql.db"));
  EXPECT_FALSE(starts_with_scheme("C:\\dados\\x://y"));
  EXPECT_FALSE(starts_with_scheme("://x"));
}

}  // namespace
