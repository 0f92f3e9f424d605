/*
 * Builds the ODBC connection strings of the SQL Server and Oracle paths from a parsed DatabaseUrl.
 * A URL with neither port nor database becomes the DSN form; otherwise the string is assembled as
 * DRIVER, the server address, the database, the credentials and then the URL's remaining options.
 * Each option name must be a plain keyword and must be absent from the refused list. Every value
 * passes through odbc_value and the driver name is always braced, so no value can open a new
 * keyword.
 */
#include "db/access/odbc_connection_string.h"

#include <algorithm>
#include <cctype>

#include "db/access/Connection.h"

namespace {

// A name of letters, digits, '_', ' ', '-' or '.', not starting or ending with a space, cannot
// hold ';', '=' or a brace. So "Encrypt" passes and "a;b" is refused.
bool is_plain_keyword(std::string_view name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(),
                     [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ' ' || c == '-' ||
                              c == '.';
                     }) &&
         name.front() != ' ' && name.back() != ' ';
}

// Both bytes go through unsigned char before tolower, and strings of different lengths are never
// equal.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Options whose names make a driver or the driver manager write a file, read another configuration, go to
// another server, or say again what the address says; each with why it is refused.
struct RefusedOption {
  std::string_view name, why;
};
constexpr std::string_view kWritesFile = "faz o driver gravar um arquivo";
constexpr std::string_view kReadsConfiguration = "faz o driver ler outra configuração";
constexpr std::string_view kOtherServer = "leva o driver a outro servidor";
constexpr std::string_view kFromAddress = "já vem do endereço";
// Each name is matched against the whole option name in any case, so "trace" is refused and
// "TraceLevel" is not.
constexpr RefusedOption kRefusedOptions[] = {
    {"SAVEFILE", kWritesFile},
    {"TRACEFILE", kWritesFile},
    {"TRACE", kWritesFile},
    {"LOGFILE", kWritesFile},
    {"LOGDIR", kWritesFile},
    {"COMMLOG", kWritesFile},
    {"DEBUG", kWritesFile},
    {"DUMPFILE", kWritesFile},
    {"FILEDSN", kReadsConfiguration},
    {"DSN", kReadsConfiguration},
    {"SERVERNAME", kReadsConfiguration},
    {"SERVER", kOtherServer},
    {"ADDRESS", kOtherServer},
    {"ADDR", kOtherServer},
    {"NETWORK ADDRESS", kOtherServer},
    {"HOST", kOtherServer},
    {"HOSTNAME", kOtherServer},
    {"DATA SOURCE", kOtherServer},
    {"DBQ", kOtherServer},
    {"FAILOVER_PARTNER", kOtherServer},
    {"FAILOVERPARTNER", kOtherServer},
    {"FAILOVER PARTNER", kOtherServer},
    {"UID", kFromAddress},
    {"PWD", kFromAddress},
};

// The first matching entry throws with its reason; a name in no entry passes unchanged.
void refuse_dangerous_option(std::string_view name) {
  for (const RefusedOption& refused : kRefusedOptions)
    if (iequals(name, refused.name))
      throw DatabaseError("opção ODBC recusada: \"" + std::string(name) + "\" " + std::string(refused.why));
}

// Slides a window of the word's length over the text. A word longer than the text never enters the
// loop and gives false; "FreeTDS Driver" holds "freetds" at offset 0.
bool contains_word(std::string_view text, std::string_view word) {
  for (size_t at = 0; at + word.size() <= text.size(); ++at)
    if (iequals(text.substr(at, word.size()), word)) return true;
  return false;
}

bool names_freetds(std::string_view driver) { return contains_word(driver, "freetds"); }

// user:password@name, with no port and no database, is read as a DSN name.
bool names_dsn(const DatabaseUrl& url) { return url.port.empty() && url.database.empty(); }

// The ';' goes only between entries. Only the value is escaped; the keyword is either a constant
// or a name that is_plain_keyword has already checked.
void append(std::string& out, std::string_view keyword, std::string_view value) {
  if (!out.empty()) out += ';';
  out += keyword;
  out += '=';
  out += odbc_value(value);
}

// DRIVER={...} is the form every driver manager reads, so the driver name is always braced.
void append_driver(std::string& out, std::string_view driver) {
  // The name is always braced and each '}' is doubled, so "A}B" becomes "{A}}B}".
  std::string braced = "{";
  for (char c : driver) {
    braced += c;
    if (c == '}') braced += '}';
  }
  braced += '}';
  if (!out.empty()) out += ';';
  out += "DRIVER=" + braced;
}

void append_credentials(std::string& out, const DatabaseUrl& url) {
  // UID and PWD are written only when the URL holds them. An empty password still gives "PWD=",
  // since odbc_value leaves an empty value as it is.
  if (url.user) append(out, "UID", *url.user);
  if (url.password) append(out, "PWD", *url.password);
}

// `port_written`: the address's port went into a PORT keyword, which an option may not give again.
void append_other_options(std::string& out, const DatabaseUrl& url, bool port_written = false) {
  // Options go out in the URL's order. driver= is skipped because the caller has already written
  // it as DRIVER.
  for (const auto& [name, value] : url.options) {
    if (iequals(name, "driver")) continue;
    if (!is_plain_keyword(name)) throw DatabaseError("nome de opção ODBC inválido: \"" + name + "\"");
    refuse_dangerous_option(name);
    // PORT is refused only after the address's port was written as a PORT keyword; otherwise a
    // PORT option passes.
    if (port_written && iequals(name, "PORT"))
      throw DatabaseError("opção ODBC recusada: \"" + name + "\" " + std::string(kFromAddress));
    append(out, name, value);
  }
}

// Returns the DSN form, or empty when the URL names a server.
std::string dsn_connection_string(const DatabaseUrl& url) {
  // A DSN string always starts "DSN=", so it is never empty, and callers can take empty to mean
  // the URL names a server.
  if (!names_dsn(url)) return {};
  if (url.host.empty()) throw DatabaseError("falta o servidor ou o nome do DSN na URL");
  if (url.option("driver")) throw DatabaseError("um DSN já define o seu driver; retire a opção driver=");
  std::string out;
  append(out, "DSN", url.host);
  append_credentials(out, url);
  append_other_options(out, url);
  return out;
}

}  // namespace

// Braces are needed for any of ";{}=" or for whitespace at either end. So "a;b" becomes "{a;b}",
// "x}" becomes "{x}}}", and an empty value stays empty.
std::string odbc_value(std::string_view value) {
  const bool needs_braces = value.find_first_of(";{}=") != std::string_view::npos ||
                            (!value.empty() && (std::isspace(static_cast<unsigned char>(value.front())) ||
                                                std::isspace(static_cast<unsigned char>(value.back()))));
  if (!needs_braces) return std::string(value);
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}

OdbcPortForm odbc_port_form(std::string_view driver) {
  // FreeTDS is tested first because its driver name may also contain "SQL Server".
  if (names_freetds(driver)) return OdbcPortForm::kPortKeyword;
  // The match ignores case and may fall anywhere in the name, so "msodbcsql17" counts as
  // Microsoft's.
  for (std::string_view microsoft : {"SQL Server", "SQL Native Client", "msodbcsql", "sqlncli"})
    if (contains_word(driver, microsoft)) return OdbcPortForm::kInServer;
  return OdbcPortForm::kPortKeyword;
}

std::string sqlserver_connection_string(const DatabaseUrl& url) {
  if (std::string dsn = dsn_connection_string(url); !dsn.empty()) return dsn;
  std::string out;
  const std::string driver = url.option("driver").value_or(kDefaultSqlServerDriver);
  append_driver(out, driver);
  // Example: host db, port 1433, default driver (its name holds "SQL Server") gives
  // SERVER=db,1433. A FreeTDS driver gives SERVER=db;PORT=1433 instead.
  const bool port_keyword = !url.port.empty() && odbc_port_form(driver) == OdbcPortForm::kPortKeyword;
  if (url.port.empty() || port_keyword)
    append(out, "SERVER", url.host);
  else
    append(out, "SERVER", url.host + "," + url.port);
  if (port_keyword) append(out, "PORT", url.port);
  if (!url.database.empty()) append(out, "DATABASE", url.database);
  append_credentials(out, url);
  append_other_options(out, url, port_keyword);
  // This is appended after the URL's options and only when none of them is TDS_Version, so a
  // version the URL gives wins.
  if (names_freetds(driver) && !url.option("TDS_Version")) append(out, "TDS_Version", kFreeTdsVersion);
  return out;
}

std::string oracle_connection_string(const DatabaseUrl& url) {
  if (std::string dsn = dsn_connection_string(url); !dsn.empty()) return dsn;
  // A ':' in the host marks an IPv6 literal, which is bracketed so that its colons are not read as
  // the port's. For example, ::1, 1521 and XE give "[::1]:1521/XE".
  const bool ipv6 = url.host.find(':') != std::string::npos;
  std::string address = ipv6 ? "[" + url.host + "]" : url.host;
  if (!url.port.empty()) address += ":" + url.port;
  if (!url.database.empty()) address += "/" + url.database;
  std::string out;
  append_driver(out, url.option("driver").value_or(kDefaultOracleDriver));
  append(out, "DBQ", address);
  append_credentials(out, url);
  append_other_options(out, url);
  return out;
}
