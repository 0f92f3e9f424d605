// Encrypted connections to the test servers: the TLS options of MySQL/MariaDB connection texts and libpq's
// own, against a server whose certificate names 127.0.0.1, a TLS-only server whose certificate names another
// host, a CA that signed neither, and a server without TLS. What a connection got is read from the server's
// side (the session's Ssl_cipher, pg_stat_ssl) as well as from the client's report.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Rows.h"
#include "db/TextToDatabase.h"
#include "db/access/MysqlConnection.h"
#include "db/access/PostgresConnection.h"
#include "tests/db/server_fixtures.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/SilentListener.h"
#include "tests/support/ThrowawayServer.h"

namespace {

enum class Server { kPlain, kStrict };

// "{ca}", "{wrong_ca}", "{cert}", "{key}", "{capath}", "{wrong_capath}" and "{crl}" in `options` become the
// test servers' files.
std::string with_files(std::string options) {
  const TlsFiles files = tls_files();
  const std::pair<const char*, std::string> names[] = {
      {"{ca}", files.ca},          {"{wrong_ca}", files.wrong_ca},         {"{cert}", files.client_cert},
      {"{key}", files.client_key}, {"{wrong_capath}", files.wrong_capath}, {"{capath}", files.capath},
      {"{crl}", files.revoked_crl}};
  for (const auto& [name, path] : names)
    for (size_t at = options.find(name); at != std::string::npos; at = options.find(name))
      options.replace(at, std::string(name).size(), percent_encode(path));
  return options;
}

std::string mysql_text(Server server, const std::string& options) {
  const ServerAddress address = server == Server::kPlain ? mariadb_server() : mariadb_strict_server();
  return "mysql://" + address.url_tail() + (options.empty() ? "" : "?" + with_files(options));
}

std::string postgres_text(Server server, const std::string& options) {
  const ServerAddress address = server == Server::kPlain ? postgres_server() : postgres_strict_server();
  return "postgresql://" + address.url_tail() + (options.empty() ? "" : "?" + with_files(options));
}

// What a connect got: "clear", "TLS" (the server's side and the client's report agreeing), or the failure.
std::string mysql_outcome(const std::string& text) {
  try {
    MysqlConnection connection(DatabaseUrl::parse(text));
    const auto rows = connection.query("SHOW SESSION STATUS LIKE 'Ssl_cipher'");
    const std::string server_cipher = rows.at(0).at(1).value_or("");
    const ConnectionSecurity security = connection.security();
    if (server_cipher.empty())
      return security.channel == ConnectionSecurity::Channel::kClear ? "clear" : "clear, reported otherwise";
    return security == ConnectionSecurity::encrypted("TLSv1.3", server_cipher) ? "TLS"
                                                                               : "TLS, reported " + describe(security);
  } catch (const DatabaseError& e) {
    return e.what();
  }
}

std::string postgres_outcome(const std::string& text) {
  try {
    PostgresConnection connection(DatabaseUrl::parse(text));
    const auto rows = connection.query(
        "SELECT ssl::text, coalesce(version, ''), coalesce(cipher, '') FROM pg_stat_ssl "
        "WHERE pid = pg_backend_pid()");
    const ConnectionSecurity security = connection.security();
    if (rows.at(0).at(0) != "true")
      return security.channel == ConnectionSecurity::Channel::kClear ? "clear" : "clear, reported otherwise";
    return security == ConnectionSecurity::encrypted(*rows[0][1], *rows[0][2]) ? "TLS"
                                                                               : "TLS, reported " + describe(security);
  } catch (const DatabaseError& e) {
    return e.what();
  }
}

struct ModeCase {
  const char* name;
  Server server;
  const char* options;
  const char* outcome;  // "clear", "TLS", or a part of the failure's message
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

void expect_outcome(const std::string& got, const ModeCase& c) {
  const std::string wanted = c.outcome;
  if (wanted == "clear" || wanted == "TLS")
    EXPECT_EQ(got, wanted) << c.name;
  else
    EXPECT_NE(got.find(wanted), std::string::npos) << c.name << ": " << got;
}

constexpr const char* kWrongCa = "TLS/SSL error: self-signed certificate in certificate chain";
constexpr const char* kOtherName = "TLS/SSL error: Validation of SSL server certificate failed";
constexpr const char* kStrictRefusal = "Access denied for user 'mmb'@'127.0.0.1'";

// Every mode against the right CA, a wrong CA and a certificate for another name (the strict server's).
// Connector/C checks the chain whenever it is given a CA, and the host name only with
// MYSQL_OPT_SSL_VERIFY_SERVER_CERT (VERIFY_IDENTITY).
const ModeCase kMysqlModes[] = {
    {"no option", Server::kPlain, "", "TLS"},
    {"DISABLED", Server::kPlain, "ssl-mode=DISABLED", "clear"},
    {"disabled, a wrong CA ignored", Server::kPlain, "ssl_mode=disabled&ssl_ca={wrong_ca}", "clear"},
    {"PREFERRED", Server::kPlain, "ssl-mode=PREFERRED", "TLS"},
    {"PREFERRED, right CA", Server::kPlain, "ssl-mode=preferred&ssl-ca={ca}", "TLS"},
    {"PREFERRED, wrong CA", Server::kPlain, "ssl-mode=PREFERRED&ssl-ca={wrong_ca}", kWrongCa},
    {"REQUIRED", Server::kPlain, "ssl-mode=REQUIRED", "TLS"},
    {"REQUIRED, wrong CA", Server::kPlain, "ssl-mode=Required&ssl-ca={wrong_ca}", kWrongCa},
    {"VERIFY_CA, right CA", Server::kPlain, "ssl-mode=VERIFY_CA&ssl-ca={ca}", "TLS"},
    {"a CA alone means VERIFY_CA", Server::kPlain, "ssl_ca={wrong_ca}", kWrongCa},
    {"VERIFY_CA, wrong CA", Server::kPlain, "ssl-mode=VERIFY_CA&ssl-ca={wrong_ca}", kWrongCa},
    {"VERIFY_IDENTITY, right CA", Server::kPlain, "ssl_mode=verify_identity&ssl_ca={ca}", "TLS"},
    {"VERIFY_IDENTITY, wrong CA", Server::kPlain, "ssl-mode=VERIFY_IDENTITY&ssl-ca={wrong_ca}", kWrongCa},
    {"strict: no option", Server::kStrict, "", "TLS"},
    {"strict: DISABLED", Server::kStrict, "ssl-mode=DISABLED", kStrictRefusal},
    {"strict: REQUIRED", Server::kStrict, "ssl-mode=REQUIRED", "TLS"},
    {"other name: VERIFY_CA", Server::kStrict, "ssl-mode=VERIFY_CA&ssl-ca={ca}", "TLS"},
    {"other name: VERIFY_CA, wrong CA", Server::kStrict, "ssl-mode=VERIFY_CA&ssl-ca={wrong_ca}", kWrongCa},
    {"other name: VERIFY_IDENTITY", Server::kStrict, "ssl-mode=VERIFY_IDENTITY&ssl-ca={ca}", kOtherName},
    {"client certificate", Server::kPlain, "ssl-mode=VERIFY_IDENTITY&ssl-ca={ca}&ssl-cert={cert}&ssl-key={key}", "TLS"},
    {"VERIFY_IDENTITY, ssl-capath", Server::kPlain, "ssl-mode=VERIFY_IDENTITY&ssl-capath={capath}", "TLS"},
    {"VERIFY_CA, a wrong ssl-capath", Server::kPlain, "ssl-mode=VERIFY_CA&ssl-capath={wrong_capath}", kWrongCa},
    {"ssl-crl revoking another certificate", Server::kPlain, "ssl-mode=VERIFY_CA&ssl-ca={ca}&ssl-crl={crl}", "TLS"},
    {"other name: ssl-crl revoking it", Server::kStrict, "ssl-mode=VERIFY_CA&ssl-ca={ca}&ssl-crl={crl}",
     "TLS/SSL error: certificate revoked"},
};

class MysqlTlsMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(MysqlTlsMode, ConnectsAsTheModeSays) {
  expect_outcome(mysql_outcome(mysql_text(GetParam().server, GetParam().options)), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, MysqlTlsMode, ::testing::ValuesIn(kMysqlModes));

// The libpq modes; a host name check is made against the name of the text (127.0.0.1).
const ModeCase kPostgresModes[] = {
    {"no option", Server::kPlain, "", "TLS"},
    {"disable", Server::kPlain, "sslmode=disable", "clear"},
    {"prefer", Server::kPlain, "sslmode=prefer", "TLS"},
    {"require", Server::kPlain, "sslmode=require", "TLS"},
    {"verify-ca, right CA", Server::kPlain, "sslmode=verify-ca&sslrootcert={ca}", "TLS"},
    {"verify-ca, wrong CA", Server::kPlain, "sslmode=verify-ca&sslrootcert={wrong_ca}", "certificate verify failed"},
    {"verify-full, right CA", Server::kPlain, "sslmode=verify-full&sslrootcert={ca}", "TLS"},
    {"verify-full, wrong CA", Server::kPlain, "sslmode=verify-full&sslrootcert={wrong_ca}",
     "certificate verify failed"},
    {"strict: no option", Server::kStrict, "", "TLS"},
    {"strict: disable", Server::kStrict, "sslmode=disable", "pg_hba.conf rejects connection"},
    {"other name: verify-ca", Server::kStrict, "sslmode=verify-ca&sslrootcert={ca}", "TLS"},
    {"other name: verify-full", Server::kStrict, "sslmode=verify-full&sslrootcert={ca}",
     "does not match host name \"127.0.0.1\""},
    {"client certificate", Server::kPlain, "sslmode=verify-full&sslrootcert={ca}&sslcert={cert}&sslkey={key}", "TLS"},
    {"sslcrl revoking another certificate", Server::kPlain, "sslmode=verify-full&sslrootcert={ca}&sslcrl={crl}", "TLS"},
    // libpq names no cause: the same words as for a wrong CA; without the list the same text connects.
    {"other name: sslcrl revoking it", Server::kStrict, "sslmode=verify-ca&sslrootcert={ca}&sslcrl={crl}",
     "SSL error: certificate verify failed"},
};

class PostgresTlsMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PostgresTlsMode, ConnectsAsTheModeSays) {
  expect_outcome(postgres_outcome(postgres_text(GetParam().server, GetParam().options)), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, PostgresTlsMode, ::testing::ValuesIn(kPostgresModes));

// A bad value or a file that cannot be read is refused before any connect: the listener is never reached
// (it would hold the connect until its limit).
TEST(MysqlTlsOptions, BadValuesAndUnreadableFilesAreRefusedBeforeAnyConnect) {
  const SilentListener listener;
  const struct {
    const char* options;
    const char* message;
  } cases[] = {
      {"ssl-mode=VERIFY", "valor inválido para a opção ssl-mode: \"VERIFY\""},
      {"ssl_mode=", "valor inválido para a opção ssl-mode: \"\""},
      {"tls-version=TLSv1.4", "valor inválido para a opção tls-version: \"TLSv1.4\""},
      {"tls_version=TLSv1.2,", "valor inválido para a opção tls-version: \"TLSv1.2,\""},
      {"ssl-ca=/nao/existe.pem", "não foi possível ler o arquivo da opção ssl-ca: \"/nao/existe.pem\""},
      {"ssl-ca=/tmp", "não foi possível ler o arquivo da opção ssl-ca: \"/tmp\""},
      {"ssl-capath=/nao/existe", "não foi possível ler a pasta da opção ssl-capath: \"/nao/existe\""},
      {"ssl-cert=/nao/existe.pem", "não foi possível ler o arquivo da opção ssl-cert"},
      {"ssl_key=/nao/existe.key", "não foi possível ler o arquivo da opção ssl-key"},
      {"ssl-crl=/nao/existe.crl", "não foi possível ler o arquivo da opção ssl-crl"},
      {"ssl-mode=DISABLED&ssl-ca=/nao/existe.pem", "não foi possível ler o arquivo da opção ssl-ca"},
      {"ssl-mode=VERIFY_CA", "ssl-mode=VERIFY_CA pede ssl-ca ou ssl-capath"},
      {"ssl-mode=verify_identity", "ssl-mode=VERIFY_IDENTITY pede ssl-ca ou ssl-capath"},
  };
  for (const auto& c : cases) {
    const std::string text = "mysql://u:p@127.0.0.1:" + listener.port() + "/db?connect_timeout=20&" + c.options;
    try {
      MysqlConnection connection(DatabaseUrl::parse(text));
      ADD_FAILURE() << c.options << ": connected";
    } catch (const ServerSilent& e) {
      ADD_FAILURE() << c.options << ": reached the server: " << e.what();
    } catch (const DatabaseError& e) {
      EXPECT_EQ(std::string(e.what()).find(c.message), 0u) << c.options << ": " << e.what();
    }
  }
}

// The protocol asked for is the one agreed on, on both sides.
TEST(MysqlTlsOptions, TlsVersionChoosesTheProtocol) {
  MysqlConnection connection(DatabaseUrl::parse(mysql_text(Server::kPlain, "ssl-mode=REQUIRED&tls-version=TLSv1.2")));
  const auto rows = connection.query("SHOW SESSION STATUS LIKE 'Ssl_version'");
  EXPECT_EQ(rows.at(0).at(1), "TLSv1.2");
  EXPECT_EQ(connection.security().protocol, "TLSv1.2");
}

// An account that requires a client certificate signed by the CA is reached only with ssl-cert and ssl-key.
TEST(MysqlTlsOptions, ClientCertificateAndKeyReachTheServer) {
  const std::string user = unique_name("mmb_x509");
  const ServerAddress server = mariadb_server();
  auto admin = mariadb_admin();
  admin->execute("CREATE USER '" + user + "'@'127.0.0.1' IDENTIFIED BY 'x' REQUIRE X509");
  const std::string base = "mysql://" + user + ":x@" + server.host + ":" + server.port + "/?ssl-ca={ca}";
  EXPECT_NE(mysql_outcome(with_files(base)).find("Access denied"), std::string::npos);
  EXPECT_EQ(mysql_outcome(with_files(base + "&ssl-cert={cert}&ssl-key={key}")), "TLS");
  admin->execute("DROP USER '" + user + "'@'127.0.0.1'");
}

// A server without TLS: the default stays in clear, REQUIRED and stronger never fall back to it.
TEST(MysqlTlsWithoutServerTls, RequiredRefusesAndPreferredStaysInClear) {
  ThrowawayServer server(ThrowawayServer::Kind::kMariaDb);
  const std::string text = server.connection_text();
  EXPECT_EQ(mysql_outcome(text), "clear");
  EXPECT_EQ(mysql_outcome(text + "&ssl-mode=PREFERRED"), "clear");
  for (const char* mode : {"&ssl-mode=REQUIRED", "&ssl-mode=VERIFY_CA&ssl-ca={ca}"}) {
    EXPECT_EQ(mysql_outcome(with_files(text + mode)).find("o servidor MySQL não oferece conexão criptografada (TLS)"),
              0u)
        << mode;
  }
}

TEST(PostgresTlsWithoutServerTls, RequireRefusesAndPreferStaysInClear) {
  ThrowawayServer server(ThrowawayServer::Kind::kPostgres);
  const std::string text = server.connection_text();
  EXPECT_EQ(postgres_outcome(text), "clear");
  EXPECT_NE(postgres_outcome(text + "&sslmode=require").find("server does not support SSL, but SSL was required"),
            std::string::npos);
}

// A failed check is the import's box with the client's own text, and no row reaches the table.
TEST(TlsImport, AFailedCertificateCheckIsTheBoxAndNothingIsWritten) {
  const std::string table = unique_name("tls_t");
  const struct {
    const char* name;
    std::string admin_text, import_text, message;
  } cases[] = {
      {"MariaDB", mysql_text(Server::kStrict, "ssl-mode=REQUIRED"),
       mysql_text(Server::kStrict, "ssl-mode=VERIFY_IDENTITY&ssl-ca={ca}"), kOtherName},
      {"PostgreSQL", postgres_text(Server::kStrict, "sslmode=require"),
       postgres_text(Server::kStrict, "sslmode=verify-full&sslrootcert={ca}"), "does not match host name"},
  };
  const Rows rows = Rows::from_cells({{"1"}, {"2"}});
  for (const auto& c : cases) {
    std::unique_ptr<Connection> admin;
    if (c.name == std::string("MariaDB"))
      admin = std::make_unique<MysqlConnection>(DatabaseUrl::parse(c.admin_text));
    else
      admin = std::make_unique<PostgresConnection>(DatabaseUrl::parse(c.admin_text));
    admin->execute("CREATE TABLE " + table + " (a INTEGER)");
    RecordingMessages messages;
    TextToDatabase importer(c.import_text, messages);
    EXPECT_FALSE(importer.insert_data(table, {{"a", 0}}, &rows, true)) << c.name;
    ASSERT_EQ(messages.boxes.size(), 1u) << c.name;
    EXPECT_EQ(messages.boxes[0].title, "Erro") << c.name;
    EXPECT_NE(messages.boxes[0].text.find(c.message), std::string::npos) << c.name << ": " << messages.boxes[0].text;
    EXPECT_EQ(admin->query("SELECT count(*) FROM " + table).at(0).at(0), "0") << c.name;
    admin->execute("DROP TABLE " + table);
  }
}

}  // namespace
